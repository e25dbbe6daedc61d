// Secrets that the shell hands its own page scripts, so that a message can be
// told from one a page forged.
#pragma once

#include <optional>
#include <string>

namespace vexa3d {

// 16 bytes from the kernel's random source as 32 lower-case hex digits; none
// when the source gives nothing.
std::optional<std::string> random_token();

}  // namespace vexa3d
