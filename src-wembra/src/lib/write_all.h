// Writing a whole buffer to a descriptor.
#pragma once

#include <string>
#include <string_view>

namespace vexa3d {

// What write_all answers when the system took no byte at all.
inline constexpr int kWroteNothing = -1;

// Writes every byte, again after an interrupt. 0 when all is written, else
// the errno of the failed call or kWroteNothing.
int write_all(int fd, std::string_view bytes);

// The <err> text of a write_all failure: the system's error, or "failed to
// write whole buffer" for kWroteNothing.
std::string write_error_text(int err);

}  // namespace vexa3d
