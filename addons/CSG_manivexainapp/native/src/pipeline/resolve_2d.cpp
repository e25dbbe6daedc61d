#include "pipeline/resolve_2d.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "builders/outlines.h"
#include "builders/shapes_2d.h"
#include "pipeline/accessors.h"
#include "pipeline/dispatch.h"
#include "pipeline/object_keys.h"
#include "solver/solver.h"

namespace vexamanifold {

using kernel::CrossSection;
using kernel::Manifold;
using VisitSet = VexaPipeline::VisitSet;

namespace {

// Flat solids at view and export resolutions get edges no longer than this, so that the
// view can bend and shade them like any other mesh.
constexpr double kFlatEdgeLength = 0.5;
constexpr int kRefineFromSegments = 32;
// About this many triangles at most per flat solid: a large outline gets longer edges
// instead of tens of millions of triangles (8 per square of the edge length, both faces).
constexpr double kFlatTriangleBudget = 5e5;
// Lift of each flat object above the one before it.
constexpr double kFlatLiftStep = 0.05;

double Either(const json& holder, const char* a, const char* b, double fallback) {
  return Jd(Jobj(holder, a), Jd(Jobj(holder, b), fallback));
}

// The non-empty outlines of the string entries of obj[key], in list order.
std::vector<CrossSection> MemberOutlines(VexaPipeline& p, const json& doc, const json& obj,
                                         const char* key, const VisitSet* visiting) {
  return ResolveOutlines(p, doc, Jobj(obj, key), visiting);
}

CrossSection Merge2D(VexaPipeline& p, const json& doc, const json& obj,
                     const VisitSet* memberVisiting) {
  const std::vector<CrossSection> unite = MemberOutlines(p, doc, obj, "union", memberVisiting);
  const std::vector<CrossSection> subtract =
      MemberOutlines(p, doc, obj, "subtract", memberVisiting);
  const std::vector<CrossSection> intersect =
      MemberOutlines(p, doc, obj, "intersect", memberVisiting);

  CrossSection cs;
  if (!unite.empty()) cs = Union2D(unite);
  if (!subtract.empty()) cs = cs.IsEmpty() ? Union2D(subtract) : Difference2D(cs, subtract);
  if (!intersect.empty())
    cs = cs.IsEmpty() ? Union2D(intersect) : Intersection2DMulti(cs, intersect);

  const json& size = Jobj(obj, "size");
  const double offset = Jd(Jobj(size, "offset"), 0);
  if (offset != 0 && !cs.IsEmpty()) cs = Offset2D(cs, offset, 1, 2.0, p.segments);
  const double sx = Jd(Jobj(size, "scalex"), 100) / 100;
  const double sy = Jd(Jobj(size, "scaley"), 100) / 100;
  if ((sx != 1 || sy != 1) && !cs.IsEmpty()) cs = Scale2D(cs, sx, sy);
  const std::string mirror = Js(size, "mirror", "none");
  if (!cs.IsEmpty() && (mirror == "x" || mirror == "y")) cs = Mirror2D(cs, mirror);
  if (!cs.IsEmpty()) cs = ApplyCopies2D(cs, size);
  return cs;
}

// The circle's own segment count when it has one of 3 or more, else the request's.
int CircleSegments(const VexaPipeline& p, const json& size) {
  const int own = Ji(Jobj(size, "segments"), 0);
  return own >= 3 ? ClampSegments(own) : p.segments;
}

// The object's outline before its move. Merge members are resolved on `memberVisiting`;
// the solid of a slice is built on `visiting` extended by the slice itself.
// `refineSegments` receives the resolution that decides the refinement of a flat solid.
CrossSection OutlineOf(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                       const std::string& type, const VisitSet* visiting,
                       const VisitSet* memberVisiting, int* refineSegments) {
  const json& size = Jobj(obj, "size");
  if (refineSegments) *refineSegments = p.segments;
  if (type == "rectangle") {
    const double x = Either(size, "x", "width", 100);
    const double y = Either(size, "y", "height", 50);
    const double corners = Jd(Jobj(size, "corners"), 0);
    return Translate2D(Rectangle(x, y, corners, p.segments), x / 2, y / 2);
  }
  if (type == "circle") {
    const double d = size.is_object() ? Jd(Jobj(size, "diameter"), 50) : Jd(size, 50);
    const int n = CircleSegments(p, size);
    if (refineSegments) *refineSegments = n;
    return Circle(std::max(d, kMinSize), n);
  }
  if (type == "triangle2d")
    return Triangle2D(Jd(Jobj(size, "x"), 100), Jd(Jobj(size, "y"), 50),
                      Jd(Jobj(size, "width"), 0));
  if (type == "merge2d") return Merge2D(p, doc, obj, memberVisiting);
  if (type == "slice") {
    const json& shell = Jobj(obj, "outershell");
    const std::string target = shell.is_string() ? shell.get<std::string>() : "";
    if (target.empty()) return CrossSection();
    // BuildReference cuts the slice itself and anything already on the chain.
    const Manifold solid = p.BuildReference(doc, target, vid, visiting);
    return SliceToCrossSection(solid, Jd(Jobj(size, "z"), 0));
  }
  if (type == "text") return TextOutline(obj, p.segments);
  if (type == "svg") return SvgOutline(obj, p.segments);
  return CrossSection();
}

}  // namespace

// The chain for the references of `vid`: the current one plus `vid`.
VexaPipeline::VisitSet ExtendChain(const VexaPipeline::VisitSet* visiting, const std::string& vid) {
  VexaPipeline::VisitSet chain = visiting ? *visiting : VexaPipeline::VisitSet();
  chain.insert(vid);
  if (chain.size() > kMaxReferenceDepth)
    throw std::runtime_error("reference chain deeper than " + std::to_string(kMaxReferenceDepth) +
                             " objects at " + vid);
  return chain;
}


CrossSection VexaPipeline::Resolve2DCrossSection(const std::string& jsonStr,
                                                 const std::string& vid) {
  ResetRequestState();
  json doc;
  try {
    doc = json::parse(jsonStr);
  } catch (const json::parse_error&) {
    return CrossSection();
  }
  SolveAllObjects(doc);
  ResolveDropdowns(doc);
  return Resolve2DCrossSectionInner(doc, vid, nullptr);
}

CrossSection VexaPipeline::Resolve2DCrossSectionInner(const json& doc, const std::string& vid,
                                                      const VisitSet* visiting) {
  if (visiting && visiting->count(vid)) return CrossSection();
  auto cached = outlineCache.find(vid);
  if (cached != outlineCache.end()) return cached->second;

  const json& obj = LookUpObject(doc, vid);
  if (obj.is_null()) {
    outlineCache[vid] = CrossSection();
    return CrossSection();
  }
  const std::string type = Js(obj, "type", "");
  const VisitSet chain = ExtendChain(visiting, vid);
  CrossSection cs = OutlineOf(*this, doc, obj, vid, type, visiting, &chain, nullptr);
  Apply2DMove(cs, obj);
  outlineCache[vid] = cs;
  return cs;
}

CrossSection ApplyCopies2D(const CrossSection& cs, const json& size) {
  if (cs.IsEmpty() || size.is_null()) return cs;
  const std::string copies = Js(size, "copies", "none");
  if (copies == "radial") {
    const long long n = Ji(Jobj(size, "copiesCount"), 1);
    if (n <= 1) return cs;
    if (n > kMaxCopies2D)
      throw std::runtime_error("too many copies: " + std::to_string(n) + " (at most " +
                               std::to_string(kMaxCopies2D) + ")");
    // n - 1 steps: the last copy lies at exactly copiesDegree.
    const double step = Jd(Jobj(size, "copiesDegree"), 360) / static_cast<double>(n - 1);
    std::vector<CrossSection> all{cs};
    for (long long i = 1; i < n; ++i) all.push_back(Rotate2D(cs, static_cast<double>(i) * step));
    return Union2D(all);
  }
  if (copies == "grid" || copies == "hex") {
    const long long rows = Ji(Jobj(size, "copiesRows"), 1);
    const long long cols = Ji(Jobj(size, "copiesColumns"), 1);
    if (rows <= 1 && cols <= 1) return cs;
    if (rows < 1 || cols < 1) return CrossSection();
    if (rows * cols > kMaxCopies2D)
      throw std::runtime_error("too many copies: " + std::to_string(rows) + " x " +
                               std::to_string(cols) + " (at most " +
                               std::to_string(kMaxCopies2D) + ")");
    const double dx = Jd(Jobj(size, "copiesX"), 10);
    const double dy = Jd(Jobj(size, "copiesY"), 10);
    std::vector<CrossSection> all;
    all.reserve(static_cast<size_t>(rows * cols));
    for (long long r = 0; r < rows; ++r) {
      const double shift = (copies == "hex" && r % 2 == 1) ? dx / 2 : 0;
      for (long long c = 0; c < cols; ++c) {
        if (r == 0 && c == 0) {
          all.push_back(cs);
          continue;
        }
        all.push_back(Translate2D(cs, static_cast<double>(c) * dx + shift,
                                  static_cast<double>(r) * dy));
      }
    }
    return Union2D(all);
  }
  return cs;
}

void Apply2DMove(CrossSection& cs, const json& obj) {
  if (cs.IsEmpty()) return;
  const json& move = Jobj(obj, "move");
  const double angle = Jd(Jobj(move, "rotate"), 0);
  const double x = Jd(Jobj(move, "x"), 0);
  const double y = Jd(Jobj(move, "y"), 0);
  if (angle != 0) cs = Rotate2D(cs, angle);
  if (x != 0 || y != 0) cs = Translate2D(cs, x, y);
}

double ZOffsetFor2DObject(const json& doc, const std::string& vid) {
  if (!doc.is_object() || !doc.contains("objects")) return 0;
  const json& objects = doc["objects"];
  if (!objects.is_array() && !objects.is_object()) return 0;
  int before = 0;
  for (const json& obj : objects) {
    const json& v = Jobj(obj, "vid");
    if (!v.is_string() || v.get_ref<const std::string&>().empty()) continue;
    if (v.get_ref<const std::string&>() == vid) return (before + 1) * kFlatLiftStep;
    if (Is2DObjectType(Js(obj, "type", ""))) ++before;
  }
  return 0;
}

Manifold Build2DObject(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                       const VisitSet* visiting) {
  const std::string type = Js(obj, "type", "");
  int refineSegments = p.segments;
  // Members are resolved on the chain as received: a member that leads back here is cut
  // by the outline evaluator one level deeper.
  CrossSection cs = OutlineOf(p, doc, obj, vid, type, visiting, visiting, &refineSegments);
  if (cs.IsEmpty()) return Manifold();
  Apply2DMove(cs, obj);
  Manifold solid = Manifold::Extrude(cs.ToPolygons(), p.flatThickness);
  if (solid.IsEmpty()) return solid;
  const double z = ZOffsetFor2DObject(doc, vid);
  if (z != 0) solid = solid.Translate({0, 0, z});
  if (refineSegments >= kRefineFromSegments) {
    // Refined once, on the request's result (RefineFlatFaces): a union or cut of the
    // refined slab would be the same solid, only far slower.
    const double budgetLength = std::sqrt(8 * std::fabs(cs.Area()) / kFlatTriangleBudget);
    const kernel::Box box = solid.BoundingBox();
    p.flatRefinements.push_back({box.min.z, box.max.z, std::max(kFlatEdgeLength, budgetLength)});
  }
  return solid;
}

Manifold RefineFlatFaces(const VexaPipeline& p, const Manifold& solid) {
  if (p.flatRefinements.empty() || solid.IsEmpty()) return solid;
  // Points built by a boolean on a slab's plane may be a rounding step off it.
  constexpr double kSlack = 1e-7;
  std::vector<double> lengths;
  for (const auto& r : p.flatRefinements) lengths.push_back(r.length);
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  Manifold out = solid;
  for (const double length : lengths) {
    out = out.RefineToLength(length, [&](const kernel::vec3& a, const kernel::vec3& b,
                                         const kernel::vec3& c) {
      for (const auto& r : p.flatRefinements) {
        if (r.length != length) continue;
        auto in = [&](double z) { return z >= r.zLo - kSlack && z <= r.zHi + kSlack; };
        if (in(a.z) && in(b.z) && in(c.z)) return true;
      }
      return false;
    });
  }
  return out;
}

json OutlineRings(const CrossSection& cs) {
  json rings = json::array();
  for (const kernel::SimplePolygon& contour : cs.ToPolygons()) {
    json flat = json::array();
    for (const kernel::vec2& pt : contour) {
      flat.push_back(pt.x);
      flat.push_back(pt.y);
    }
    rings.push_back(std::move(flat));
  }
  return rings;
}

}  // namespace vexamanifold
