/*
 * Draws the icon pixel by pixel into a new pixbuf, which the caller owns; alpha alone cuts the
 * rounded corners.
 */
#include "app/default_icon.h"

#include <algorithm>
#include <cmath>

namespace vexa3d {

// A blue rounded square with a light cube outline.
GdkPixbuf* default_icon() {
  constexpr int kSize = 32;
  GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize);
  const int stride = gdk_pixbuf_get_rowstride(icon);
  guchar* px = gdk_pixbuf_get_pixels(icon);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Rows may be padded, so they are stepped by stride and not by 32 * 4.
      guchar* p = px + y * stride + x * 4;
      // Distance beyond the straight sides: (0, 4) gives 16 + 0 and stays, (0, 0) gives 16 + 16
      // and turns transparent.
      const double dx = std::max(0.0, std::abs(x - 15.5) - 11.5);
      const double dy = std::max(0.0, std::abs(y - 15.5) - 11.5);
      const bool inside = dx * dx + dy * dy <= 16.0;
      const bool edge = (x >= 9 && x <= 22 && (y == 9 || y == 22)) ||
                        (y >= 9 && y <= 22 && (x == 9 || x == 22));
      p[0] = edge ? 240 : 32;
      p[1] = edge ? 244 : 104;
      p[2] = edge ? 250 : 200;
      p[3] = inside ? 255 : 0;
    }
  }
  return icon;
}

}  // namespace vexa3d
