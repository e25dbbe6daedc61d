// Small helpers for comparing outlines: bounding boxes, areas and ring points.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/cross_section.h"

namespace builders2dtest {

// The lower left corner (x0, y0) followed by the upper right one (x1, y1).
struct Box2 {
  double x0, y0, x1, y1;
};

// A failed ASSERT leaves only this helper; the calling test goes on with its next line.
inline void ExpectBounds(const kernel::CrossSection& cs, Box2 want, double tol = 1e-9) {
  ASSERT_FALSE(cs.IsEmpty());
  const kernel::Rect r = cs.Bounds();
  EXPECT_NEAR(r.min.x, want.x0, tol);
  EXPECT_NEAR(r.min.y, want.y0, tol);
  EXPECT_NEAR(r.max.x, want.x1, tol);
  EXPECT_NEAR(r.max.y, want.y1, tol);
}

// The points of all contours, sorted, so that rings compare whatever their start point.
inline std::vector<std::pair<double, double>> SortedPoints(const kernel::CrossSection& cs) {
  std::vector<std::pair<double, double>> pts;
  for (const auto& contour : cs.ToPolygons())
    for (const auto& p : contour) pts.emplace_back(p.x, p.y);
  std::sort(pts.begin(), pts.end());
  return pts;
}

// `want` is taken by value because it is sorted here, so callers may list the points in any order.
inline void ExpectPoints(const kernel::CrossSection& cs,
                         std::vector<std::pair<double, double>> want, double tol = 1e-9) {
  std::sort(want.begin(), want.end());
  const auto got = SortedPoints(cs);
  // The loop below indexes both lists, so a difference in length has to end the check first.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, tol) << "point " << i;
    EXPECT_NEAR(got[i].second, want[i].second, tol) << "point " << i;
  }
}

// Compares the coordinates exactly, without a tolerance. The contour count is checked as well,
// since equal points could be divided into rings differently.
inline void ExpectSameOutline(const kernel::CrossSection& a, const kernel::CrossSection& b) {
  EXPECT_EQ(a.NumContour(), b.NumContour());
  EXPECT_EQ(SortedPoints(a), SortedPoints(b));
}

}  // namespace builders2dtest
