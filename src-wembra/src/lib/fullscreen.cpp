/*
 * Switches full screen by stopping at the first change that returns an error; turning it on does
 * not ask about native full screen at all.
 */
#include "lib/fullscreen.h"

namespace vexa3d {

Result<Nothing> set_app_fullscreen(WindowOps& window, bool enable) {
  if (!enable) {
    const auto native = window.is_native_fullscreen();
    if (native.ok() && native.value()) {
      if (auto err = window.leave_native_fullscreen()) return Result<Nothing>::failure(*err);
    }
  }
  if (auto err = window.set_simple_fullscreen(enable)) return Result<Nothing>::failure(*err);
  return Result<Nothing>::success({});
}

}  // namespace vexa3d
