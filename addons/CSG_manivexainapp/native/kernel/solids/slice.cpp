// Plane sections and silhouettes of solids, handed to the outline kernel for normalising.
#include <cstdint>
#include <unordered_map>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"

namespace kernel {

Polygons Manifold::Slice(double height) const {
  if (IsEmpty() || !std::isfinite(height)) return {};
  const MeshData& m = *data_;
  // One point per cut edge, keyed by (below, above) so both faces of the edge agree.
  std::unordered_map<uint64_t, uint32_t> pointOf;
  std::vector<vec2> points;
  auto cut = [&](uint32_t lo, uint32_t hi) {
    const auto [it, fresh] = pointOf.try_emplace((static_cast<uint64_t>(lo) << 32) | hi, static_cast<uint32_t>(points.size()));
    if (!fresh) return it->second;
    const vec3 a = m.verts[lo], b = m.verts[hi];
    const double t = (height - a.z) / (b.z - a.z);
    points.push_back(t == 0 ? vec2{a.x, a.y} : vec2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    return it->second;
  };
  // Segment from where the surface goes down through the plane to where it comes up:
  // seen from above, the material is on the left.
  std::vector<uint32_t> next;
  for (const auto& t : m.tris) {
    uint32_t from = UINT32_MAX, to = UINT32_MAX;
    for (int i = 0; i < 3; ++i) {
      const uint32_t a = t[i], b = t[(i + 1) % 3];
      const bool aBelow = m.verts[a].z <= height, bBelow = m.verts[b].z <= height;
      if (aBelow && !bBelow) to = cut(a, b);
      if (!aBelow && bBelow) from = cut(b, a);
    }
    next.resize(points.size(), UINT32_MAX);
    if (from != UINT32_MAX && to != UINT32_MAX) next[from] = to;
  }
  Polygons loops;
  std::vector<char> used(points.size(), 0);
  // Loops start at their lowest point number, so every standard library gives the same
  // outline.
  for (uint32_t first = 0; first < points.size(); ++first) {
    if (used[first] || next[first] == UINT32_MAX) continue;
    SimplePolygon loop;
    for (uint32_t p = first; p != UINT32_MAX && !used[p]; p = next[p]) {
      used[p] = 1;
      loop.push_back(points[p]);
    }
    if (loop.size() >= 3) loops.push_back(std::move(loop));
  }
  return CrossSection(loops, CrossSection::FillRule::Positive).ToPolygons();
}

Polygons Manifold::Project() const {
  if (IsEmpty()) return {};
  const MeshData& m = *data_;
  // The positive-fill union of the upward faces' shadows is the whole silhouette.
  Polygons shadows;
  for (const auto& t : m.tris) {
    const vec3 a = m.verts[t[0]], b = m.verts[t[1]], c = m.verts[t[2]];
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (cross > 0) shadows.push_back({{a.x, a.y}, {b.x, b.y}, {c.x, c.y}});
  }
  return CrossSection(shadows, CrossSection::FillRule::Positive).ToPolygons();
}

}  // namespace kernel
