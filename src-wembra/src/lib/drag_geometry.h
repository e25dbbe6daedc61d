// The band along the top of a window that moves the window: it leaves the
// page's side panel (clamp(320 px, 32 %, 430 px)) free on the right.
#pragma once

#include <algorithm>

namespace vexa3d {

inline constexpr double kDragStripHeight = 28;

inline double drag_strip_width(double window_width) {
  return std::max(window_width - std::min(0.32 * window_width, 430.0), 0.0);
}

}  // namespace vexa3d
