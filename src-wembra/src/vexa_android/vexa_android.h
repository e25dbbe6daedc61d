// The mobile bridge: its managed state and the plugin lookup. The desktop
// build holds no native plugin, so the slot stays empty.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace vexa3d {

// A native mobile plugin registered by a mobile build; cheap to copy.
struct PluginHandle {
  std::string name;
};

class VexaAndroid {
 public:
  static constexpr const char* kComponentName = "vexaandroid";

  // A copy of the registered plugin, or none (always none on the desktop).
  std::optional<PluginHandle> plugin_handle() const;

 private:
  mutable std::mutex mu_;
  std::optional<PluginHandle> plugin_;
};

inline constexpr const char* kPluginMissing = "VexaAndroidPlugin nicht registriert";

}  // namespace vexa3d
