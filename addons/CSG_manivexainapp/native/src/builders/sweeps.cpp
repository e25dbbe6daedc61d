#include "builders/sweeps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "builders/outlines.h"
#include "builders/shapes_2d.h"
#include "pipeline/accessors.h"

namespace vexamanifold {

using kernel::CrossSection;
using kernel::Manifold;

namespace {

constexpr double kMinHeight = 0.0001;
constexpr int kDefaultSlices = 20;

// Walls of `rings` copies of an outline of `points` points, joined ring to ring; caps
// add fewer triangles than one band of wall.
void CheckSweepSize(double points, double bands, const std::string& what) {
  const double triangles = 2 * points * (bands + 1);
  if (triangles > static_cast<double>(kMaxSweepTriangles))
    throw std::runtime_error(what + ": " + std::to_string(static_cast<long long>(triangles)) +
                             " triangles exceed the limit of " + std::to_string(kMaxSweepTriangles));
}

}  // namespace

Manifold ExtrudeTwist(const CrossSection& cs, double height, double twist, int slices, int) {
  if (!(height > 0) || cs.IsEmpty()) return Manifold();
  const int divisions = slices > 1 ? slices : 1;
  CheckSweepSize(static_cast<double>(cs.NumVert()), divisions + 1.0, "twist extrusion");
  return Manifold::Extrude(cs.ToPolygons(), height, divisions, twist, {1, 1});
}

Manifold Lathe(const std::vector<CrossSection>& profiles, const std::vector<CrossSection>& cuts,
               int segments) {
  if (segments < 3) segments = 0;
  auto revolve = [segments](const CrossSection& cs) {
    // Without a count the kernel picks one from the radius; at most its largest.
    const double n = segments > 0 ? segments : kernel::Quality::GetCircularSegments(cs.Bounds().max.x);
    CheckSweepSize(static_cast<double>(cs.NumVert()), n, "lathe");
    return Manifold::Revolve(cs.ToPolygons(), segments, 360);
  };
  std::vector<CrossSection> kept, removed;
  for (const CrossSection& profile : profiles)
    if (!profile.IsEmpty()) kept.push_back(profile);
  for (const CrossSection& cut : cuts)
    if (!cut.IsEmpty()) removed.push_back(cut);
  if (kept.empty()) return Manifold();
  if (segments > 0) {
    // With one segment count for all, a point of the plane turns into the same ring
    // whichever outline it belongs to, so turning the profiles' union minus the cuts is the
    // union of the turned profiles minus the turned cuts. Done in the plane it needs no
    // boolean of solids, whose caps and axis the cuts may share (a bore from the top).
    CrossSection shape = Union2D(kept);
    if (!shape.IsEmpty() && !removed.empty()) shape = Difference2D(shape, removed);
    if (shape.IsEmpty()) return Manifold();
    return revolve(shape);
  }
  // The kernel's own count depends on each outline's radius: turn them one by one.
  Manifold result;
  bool first = true;
  for (const CrossSection& profile : kept) {
    const Manifold turned = revolve(profile);
    result = first ? turned : result + turned;
    first = false;
  }
  for (const CrossSection& cut : removed) {
    if (result.IsEmpty()) continue;
    result = result - revolve(cut);
  }
  return result;
}

Manifold BuildExtrudeTwist(VexaPipeline& p, const json& doc, const json& obj, const std::string&,
                           const VexaPipeline::VisitSet* visiting) {
  const std::vector<CrossSection> outlines =
      ResolveOutlines(p, doc, Jobj(obj, "baseObjects"), visiting);
  if (outlines.empty()) return Manifold();
  const CrossSection base = Union2D(outlines);
  if (base.IsEmpty()) return Manifold();
  const json& size = Jobj(obj, "size");
  const double height = std::max(Jd(Jobj(size, "height"), 10), kMinHeight);
  const double twist = Jd(Jobj(size, "twist"), 0);
  const int slices = Ji(Jobj(size, "slices"), kDefaultSlices);
  if (std::fabs(twist) < 1e-9) return Manifold::Extrude(base.ToPolygons(), height);
  return ExtrudeTwist(base, height, twist, slices < 1 ? kDefaultSlices : slices, p.segments);
}

Manifold BuildLathe(VexaPipeline& p, const json& doc, const json& obj, const std::string&,
                    const VexaPipeline::VisitSet* visiting) {
  const std::vector<CrossSection> profiles =
      ResolveOutlines(p, doc, Jobj(obj, "outcut"), visiting);
  // A cut is a vid, or an object with a `vid` member.
  json cutVids = json::array();
  const json& innercuts = Jobj(obj, "innercuts");
  if (innercuts.is_array())
    for (const json& entry : innercuts) {
      const json& vid = entry.is_object() ? Jobj(entry, "vid") : entry;
      if (vid.is_string() && !vid.get_ref<const std::string&>().empty()) cutVids.push_back(vid);
    }
  const std::vector<CrossSection> cuts = ResolveOutlines(p, doc, cutVids, visiting);
  const int own = Ji(Jobj(Jobj(obj, "size"), "segments"), 0);
  // Twice the request's count in 64 bits: a huge negative count must stay negative (the
  // kernel's default), not wrap round to a huge positive one.
  const long long twice = 2LL * p.segments;
  const int segments = own > 2 ? ClampSegments(own)
                       : twice < 3 ? 0
                                   : static_cast<int>(std::min<long long>(twice, INT_MAX));
  return Lathe(profiles, cuts, segments);
}

}  // namespace vexamanifold
