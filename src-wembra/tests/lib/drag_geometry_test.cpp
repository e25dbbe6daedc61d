/*
 * The expected strip is the given width less 32 percent of it, but never less more than 430.
 */
#include "lib/drag_geometry.h"

#include <gtest/gtest.h>

namespace vexa3d {
namespace {

TEST(DragGeometry, LeavesTheSidePanelFree) {
  const std::pair<double, double> rows[] = {
      {1440, 1010}, {1000, 680}, {1343.75, 913.75}, {0, 0}, {2000, 1570}, {300, 204}};
  for (const auto& [w, expected] : rows) EXPECT_DOUBLE_EQ(drag_strip_width(w), expected) << w;
}

}  // namespace
}  // namespace vexa3d
