// set_app_fullscreen over the window operations the window layer provides.
#pragma once

#include <optional>
#include <string>

#include "lib/result.h"

namespace vexa3d {

// Full-screen operations of one window. An error is the text of the failure.
class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual Result<bool> is_native_fullscreen() = 0;
  virtual std::optional<std::string> leave_native_fullscreen() = 0;
  virtual std::optional<std::string> set_simple_fullscreen(bool enable) = 0;
};

// Turning off first leaves native full screen (a failed query counts as "not
// in it"), then sets simple full screen; a step that worked is not undone.
Result<Nothing> set_app_fullscreen(WindowOps& window, bool enable);

}  // namespace vexa3d
