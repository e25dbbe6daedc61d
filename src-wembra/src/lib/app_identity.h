// Fixed names of the application.
#pragma once

namespace vexa3d {

inline constexpr const char* kProductName = "LUMO3D brivo";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr const char* kAppId = "de.lumo3d.brivo";

}  // namespace vexa3d
