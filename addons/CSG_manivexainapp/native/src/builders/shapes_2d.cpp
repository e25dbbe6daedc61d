/*
 * Makes, combines and transforms flat outlines by handing the geometry to the kernel's
 * CrossSection, with the special cases settled before the kernel is called. The functions hold no
 * state and return their result by value, so they can be chained in any order. In the lathe, for
 * example, the kept profiles go through Union2D and the result through Difference2D with the cuts.
 */
#include "builders/shapes_2d.h"

#include <algorithm>

namespace vexamanifold {

using kernel::OpType;
using kernel::Polygons;
using kernel::SimplePolygon;
using kernel::vec2;

namespace {

// Smallest inner side of a rounded rectangle, so that the offset has a contour to grow.
constexpr double kMinInnerSide = 0.001;

}  // namespace

CrossSection Rectangle(double x, double y, double r, int segments) {
  // Written as a negated test so that a NaN radius also gives sharp corners.
  if (!(r > 0)) return CrossSection::Square({x, y}, true);
  // Without a side there is no rectangle to round; the corners must not conjure one.
  if (!(x > 0) || !(y > 0)) return CrossSection();
  // The offset adds r back on every side: 10 by 6 with r = 1 starts from 8 by 4 and grows to 10 by
  // 6 again.
  const CrossSection inner = CrossSection::Square(
      {std::max(x - 2 * r, kMinInnerSide), std::max(y - 2 * r, kMinInnerSide)}, true);
  // Collinear points left by the offset are dropped, as a flat projection of it would.
  return inner.Offset(r, CrossSection::JoinType::Round, 2.0, segments).Simplify(1e-9);
}

CrossSection Circle(double d, int segments) {
  return CrossSection::Circle(d / 2, segments < 3 ? 0 : segments);
}

CrossSection Triangle2D(double x, double y, double w) {
  // Here w is the length of the top side: x = 10, y = 5, w = 4 puts the fourth corner at (4, 5),
  // and w = x gives a rectangle.
  if (w > 0) return CrossSection(SimplePolygon{{0, 0}, {x, 0}, {w, y}, {0, y}});
  return CrossSection(SimplePolygon{{0, 0}, {x, 0}, {0, y}});
}

CrossSection Polygon2D(const std::vector<std::vector<double>>& points) {
  SimplePolygon contour;
  // A skipped entry leaves no gap, as its neighbours are joined directly; numbers after the second
  // are ignored.
  for (const auto& p : points)
    if (p.size() >= 2) contour.push_back({p[0], p[1]});
  if (contour.empty()) return CrossSection();
  return CrossSection(contour);
}

CrossSection Union2D(const std::vector<CrossSection>& sections) {
  if (sections.empty()) return CrossSection();
  return CrossSection::BatchBoolean(sections, OpType::Add);
}

CrossSection Difference2D(const CrossSection& base, const std::vector<CrossSection>& sections) {
  if (sections.empty()) return base;
  // The cuts are united first, so the base is cut once, however many there are.
  return base - CrossSection::BatchBoolean(sections, OpType::Add);
}

CrossSection Intersection2D(const CrossSection& a, const CrossSection& b) { return a ^ b; }

CrossSection Intersection2DMulti(const CrossSection& base,
                                 const std::vector<CrossSection>& sections) {
  if (sections.empty()) return base;
  // Intersection does not depend on grouping, so the members are intersected with each other
  // before the base.
  return base ^ CrossSection::BatchBoolean(sections, OpType::Intersect);
}

CrossSection Scale2D(const CrossSection& cs, double sx, double sy) { return cs.Scale({sx, sy}); }

CrossSection Translate2D(const CrossSection& cs, double dx, double dy) {
  return cs.Translate({dx, dy});
}

CrossSection Rotate2D(const CrossSection& cs, double degrees) { return cs.Rotate(degrees); }

CrossSection Offset2D(const CrossSection& cs, double delta, int joinType, double miterLimit,
                      int segments) {
  // Checked before the cast, which would otherwise pass the kernel a value that names no join
  // type.
  if (joinType < 0 || joinType > 3) joinType = 1;
  return cs.Offset(delta, static_cast<CrossSection::JoinType>(joinType), miterLimit, segments);
}

CrossSection Mirror2D(const CrossSection& cs, const std::string& axis) {
  if (cs.IsEmpty() || (axis != "x" && axis != "y")) return cs;
  const bool flipX = axis == "x";
  Polygons mirrored;
  for (const SimplePolygon& contour : cs.ToPolygons()) {
    // Walking backwards keeps each contour's orientation through the reflection.
    SimplePolygon out;
    out.reserve(contour.size());
    // With axis x, the counterclockwise (0,0), (1,0), (1,1) becomes (-1,1), (-1,0), (0,0), still
    // counterclockwise.
    for (auto it = contour.rbegin(); it != contour.rend(); ++it)
      out.push_back(flipX ? vec2(-it->x, it->y) : vec2(it->x, -it->y));
    mirrored.push_back(std::move(out));
  }
  // All contours go in together, so holes stay wound opposite to the outlines around them.
  return CrossSection(mirrored);
}

}  // namespace vexamanifold
