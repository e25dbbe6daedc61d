// Swept solids: straight or twisted extrusions and solids of revolution. Outlines are
// normalised first, so the meshes are closed and outward whatever the input was.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "solids/swept_outline.h"

namespace kernel {

namespace {

// Beyond this the mesh would not fit 32-bit indices with room to spare.
constexpr double kMaxVertices = 5e8;

void CheckSize(double nVerts) {
  if (nVerts > kMaxVertices)
    throw KernelError("swept solid would need too many vertices (" +
                      std::to_string(static_cast<long long>(nVerts)) + ")");
}

}  // namespace

Manifold Manifold::Extrude(const Polygons& polys, double height, int nDivisions, double twistDeg,
                           vec2 scaleTop) {
  CheckTimeLimit("extrusion");
  if (polys.empty() || !(height > 0)) return Manifold();
  if (!std::isfinite(height) || !std::isfinite(twistDeg) || !std::isfinite(scaleTop.x) ||
      !std::isfinite(scaleTop.y))
    throw KernelError("extrusion parameters must be finite numbers");
  const SweptOutline o =
      MakeSweptOutline(CrossSection(polys, CrossSection::FillRule::Positive).ToPolygons());
  if (o.loops.empty()) return Manifold();

  const uint32_t m = static_cast<uint32_t>(o.points.size());
  CheckSize((std::max(0.0, static_cast<double>(nDivisions)) + 2) * m + 1);
  const int bands = std::max(0, nDivisions) + 1;
  const bool apex = scaleTop.x == 0 && scaleTop.y == 0;
  const int rings = apex ? bands : bands + 1;  // full copies of the outline

  MeshData mesh;
  mesh.verts.reserve(static_cast<size_t>(rings) * m + (apex ? 1 : 0));
  for (int k = 0; k < rings; ++k) {
    const double t = static_cast<double>(k) / bands;
    const double c = cosd(twistDeg * t), s = sind(twistDeg * t);
    const double sx = k == bands ? scaleTop.x : 1 + (scaleTop.x - 1) * t;
    const double sy = k == bands ? scaleTop.y : 1 + (scaleTop.y - 1) * t;
    const double z = k == bands ? height : height * t;
    for (const vec2& p : o.points)
      mesh.verts.emplace_back(sx * (c * p.x - s * p.y), sy * (s * p.x + c * p.y), z);
  }
  const uint32_t apexId = static_cast<uint32_t>(mesh.verts.size());
  if (apex) mesh.verts.emplace_back(0, 0, height);

  const auto cap = CapTriangles(o);
  for (const auto& t : cap) mesh.tris.push_back({t[0], t[2], t[1]});  // bottom faces down
  if (!apex) {
    const uint32_t top = static_cast<uint32_t>(bands) * m;
    for (const auto& t : cap) mesh.tris.push_back({top + t[0], top + t[1], top + t[2]});
  }
  for (const auto& loop : o.loops)
    for (size_t i = 0; i < loop.size(); ++i) {
      const uint32_t a = loop[i], b = loop[(i + 1) % loop.size()];
      for (int k = 0; k < bands; ++k) {
        const uint32_t lo = static_cast<uint32_t>(k) * m, hi = lo + m;
        if (apex && k == bands - 1) {
          mesh.tris.push_back({lo + a, lo + b, apexId});
        } else {
          mesh.tris.push_back({lo + a, lo + b, hi + b});
          mesh.tris.push_back({lo + a, hi + b, hi + a});
        }
      }
    }
  return MakeManifold(std::move(mesh));
}

Manifold Manifold::Revolve(const Polygons& polys, int n, double revolveDeg) {
  CheckTimeLimit("revolve");
  if (polys.empty()) return Manifold();
  if (!std::isfinite(revolveDeg)) throw KernelError("revolve angle is not a finite number");
  if (!(revolveDeg > 0)) return Manifold();
  CrossSection cs(polys, CrossSection::FillRule::Positive);
  if (cs.IsEmpty()) return Manifold();
  const Rect box = cs.Bounds();
  if (!(box.max.x > 0)) return Manifold();
  // Keep x >= 0: the outline's own box, cut off exactly at the axis.
  const CrossSection half =
      CrossSection::Square({box.max.x, box.max.y - box.min.y}).Translate({0, box.min.y});
  const SweptOutline o = MakeSweptOutline((cs ^ half).ToPolygons());
  if (o.loops.empty()) return Manifold();

  if (n < 3) n = Quality::GetCircularSegments(box.max.x);
  CheckSize(static_cast<double>(n) * o.points.size());
  const bool full = revolveDeg >= 360;
  const double deg = full ? 360 : revolveDeg;
  const int steps = full ? n : std::max(1, static_cast<int>(std::ceil(n * deg / 360 - 1e-9)));
  const int ringCount = full ? steps : steps + 1;
  CheckSize(static_cast<double>(ringCount) * o.points.size());

  MeshData mesh;
  // First vertex of each point's ring; a point on the axis has a single vertex.
  std::vector<uint32_t> first(o.points.size());
  std::vector<bool> onAxis(o.points.size());
  for (size_t j = 0; j < o.points.size(); ++j) {
    const vec2& p = o.points[j];
    first[j] = static_cast<uint32_t>(mesh.verts.size());
    onAxis[j] = p.x <= 0;  // the clip leaves nothing left of the axis
    if (onAxis[j]) {
      mesh.verts.emplace_back(0, 0, p.y);
      continue;
    }
    for (int i = 0; i < ringCount; ++i) {
      const double a = deg * i / steps;
      mesh.verts.emplace_back(p.x * cosd(a), p.x * sind(a), p.y);
    }
  }
  auto id = [&](uint32_t j, int i) {
    if (onAxis[j]) return first[j];
    return first[j] + static_cast<uint32_t>(full ? i % ringCount : i);
  };

  for (const auto& loop : o.loops)
    for (size_t e = 0; e < loop.size(); ++e) {
      const uint32_t a = loop[e], b = loop[(e + 1) % loop.size()];
      if (onAxis[a] && onAxis[b]) continue;  // sweeps to nothing
      for (int i = 0; i < steps; ++i) {
        const uint32_t a0 = id(a, i), a1 = id(a, i + 1), b0 = id(b, i), b1 = id(b, i + 1);
        if (onAxis[a]) {
          mesh.tris.push_back({a0, b1, b0});
        } else if (onAxis[b]) {
          mesh.tris.push_back({a0, a1, b0});
        } else {
          mesh.tris.push_back({a0, b1, b0});
          mesh.tris.push_back({a0, a1, b1});
        }
      }
    }
  if (!full) {
    // The outline at angle 0 faces -y, the one at the end faces the other way.
    const auto cap = CapTriangles(o);
    for (const auto& t : cap) mesh.tris.push_back({id(t[0], 0), id(t[1], 0), id(t[2], 0)});
    for (const auto& t : cap)
      mesh.tris.push_back({id(t[0], steps), id(t[2], steps), id(t[1], steps)});
  }
  return MakeManifold(std::move(mesh));
}

}  // namespace kernel
