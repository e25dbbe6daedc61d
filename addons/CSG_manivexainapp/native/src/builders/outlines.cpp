/*
 * Turns the contour lists stored in an object's `_polygons` into 2D regions and extruded solids.
 * Data runs one way: the JSON is read into plain contours, too-short ones are dropped, the rest
 * are merged into a region by fill rule, and that region is offset and, for solids, extruded. Text
 * also has its y axis flipped on the way. Two further routes to outlines are a cut through a solid
 * and a list of vids resolved by the pipeline.
 */
#include "builders/outlines.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "builders/shapes_2d.h"
#include "pipeline/accessors.h"

namespace vexamanifold {

using kernel::CrossSection;
using kernel::Manifold;

namespace {

constexpr double kOffsetThreshold = 1e-9;
constexpr double kMinHeight = 0.001;
constexpr double kDefaultHeight = 3;

// Points are filtered before the contour is counted, so four entries of which two hold a single
// value leave two points and the contour is dropped.
kernel::Polygons KeptContours(const Contours& contours) {
  kernel::Polygons kept;
  for (const auto& contour : contours) {
    kernel::SimplePolygon poly;
    for (const auto& p : contour)
      if (p.size() >= 2) poly.emplace_back(p[0], p[1]);
    if (poly.size() >= 3) kept.push_back(std::move(poly));
  }
  return kept;
}

double OffsetOf(const json& obj) { return Jd(Jobj(Jobj(obj, "size"), "offset"), 0); }

// The outline of `_polygons`, offset at `segments` (0: the kernel's own choice).
CrossSection OffsetOutline(const CrossSection& cs, const json& obj, int segments) {
  const double offset = OffsetOf(obj);
  // Skips the offset call when the value is practically zero, so the outline comes back untouched.
  if (std::fabs(offset) <= kOffsetThreshold || cs.IsEmpty()) return cs;
  return Offset2D(cs, offset, 1, 2.0, segments);
}

// The solid of an outline region: extruded to size.z.
Manifold ExtrudeOutline(const CrossSection& cs, const json& obj, double* height) {
  *height = std::max(Jd(Jobj(Jobj(obj, "size"), "z"), kDefaultHeight), kMinHeight);
  if (cs.IsEmpty()) return Manifold();
  return Manifold::Extrude(cs.ToPolygons(), *height);
}

}  // namespace

Contours ReadPolygons(const json& obj) {
  Contours out;
  if (!obj.is_object()) return out;
  auto it = obj.find("_polygons");
  if (it == obj.end() || !it->is_array()) return out;
  size_t points = 0;
  for (const json& element : *it) {
    if (!element.is_array()) continue;
    std::vector<std::vector<double>> contour;
    for (const json& point : element) {
      if (!point.is_array() || point.size() < 2) continue;
      // The count runs across all contours of the object and is checked before the point is
      // stored.
      if (++points > kMaxOutlinePoints)
        throw std::runtime_error(Js(obj, "type", "") + " " + Js(obj, "vid", "") +
                                 ": _polygons hold more than " +
                                 std::to_string(kMaxOutlinePoints) + " points");
      contour.push_back({point[0].get<double>(), point[1].get<double>()});
    }
    if (!contour.empty()) out.push_back(std::move(contour));
  }
  return out;
}

CrossSection PolygonsToCS(const Contours& contours) {
  const kernel::Polygons kept = KeptContours(contours);
  if (kept.empty()) return CrossSection();
  // Winding decides what is filled: two overlapping counter-clockwise contours sum to 2 and stay
  // solid, a clockwise hole inside one sums to 0 and stays open, and a lone clockwise contour (-1)
  // vanishes.
  return CrossSection(kept, CrossSection::FillRule::Positive);
}

CrossSection TextToCrossSection(const Contours& contours) { return PolygonsToCS(contours); }

CrossSection SvgToCrossSection(const Contours& contours, double scale) {
  CrossSection cs = PolygonsToCS(contours);
  if (scale != 1 && !cs.IsEmpty()) cs = cs.Scale({scale, scale});
  return cs;
}

kernel::Polygons SvgToPolygons(const Contours& contours) { return KeptContours(contours); }

CrossSection TextOutline(const json& obj, int segments) {
  CrossSection cs = TextToCrossSection(ReadPolygons(obj));
  // Mirroring has to follow the fill: flipping the raw contours would reverse their winding, and
  // the positive rule would then drop the outer ones.
  if (!cs.IsEmpty()) cs = cs.Mirror({0, 1});
  return OffsetOutline(cs, obj, segments);
}

CrossSection SvgOutline(const json& obj, int segments) {
  return OffsetOutline(SvgToCrossSection(ReadPolygons(obj), 1), obj, segments);
}

Manifold BuildText(VexaPipeline&, const json&, const json& obj, const std::string&,
                   const VexaPipeline::VisitSet*) {
  // The region, not the raw contours: overlapping glyph contours would make the
  // extrusion cross itself.
  const CrossSection cs = OffsetOutline(TextToCrossSection(ReadPolygons(obj)), obj, 0);
  double height = 0;
  const Manifold solid = ExtrudeOutline(cs, obj, &height);
  if (solid.IsEmpty()) return solid;
  // The half turn maps (x, y, z) to (x, -y, -z), which flips y as TextOutline does. With height 3
  // the solid then spans z -3 to 0, and the shift brings it back to 0 to 3.
  return solid.Rotate(180, 0, 0).Translate({0, 0, height});
}

Manifold BuildSvg(VexaPipeline&, const json&, const json& obj, const std::string&,
                  const VexaPipeline::VisitSet*) {
  double height = 0;
  return ExtrudeOutline(OffsetOutline(PolygonsToCS(ReadPolygons(obj)), obj, 0), obj, &height);
}

CrossSection SliceToCrossSection(const kernel::Manifold& solid, double z) {
  if (solid.IsEmpty()) return CrossSection();
  const kernel::Polygons contours = solid.Slice(z);
  if (contours.empty()) return CrossSection();
  return CrossSection(contours, CrossSection::FillRule::Positive);
}

std::vector<CrossSection> ResolveOutlines(VexaPipeline& p, const json& doc, const json& list,
                                          const VexaPipeline::VisitSet* visiting) {
  std::vector<CrossSection> out;
  if (!list.is_array()) return out;
  for (const json& entry : list) {
    if (!entry.is_string()) continue;
    CrossSection cs = p.Resolve2DCrossSectionInner(doc, entry.get<std::string>(), visiting);
    // The result can be shorter than `list`, so positions in the two need not match.
    if (!cs.IsEmpty()) out.push_back(std::move(cs));
  }
  return out;
}

}  // namespace vexamanifold
