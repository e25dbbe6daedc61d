// Swept solids: straight or twisted extrusions and solids of revolution. Outlines are
// normalised first, so the meshes are closed and outward whatever the input was; the contour
// bookkeeping (vertex numbering, touching contours, caps) is done here too.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "kernel/cross_section.h"
#include "kernel/float_mesh.h"
#include "kernel/manifold.h"
#include "mesh_checks/position_index.h"
#include "outlines/outline_grid.h"
#include "outlines/triangulate.h"
#include "solids/mesh_data.h"

namespace kernel {

namespace {

// One vertex per contour point. Contours of a normalised outline may still touch at a
// point; there the region's corners are parted by a hair (an obtuse one cut off, any other
// pulled in) and the contours re-joined through the gap, so the swept mesh never touches
// itself.
struct SweptOutline {
  std::vector<vec2> points;
  std::vector<std::vector<uint32_t>> loops;  // outer CCW, holes CW, over points
};

constexpr double kTwoPi = 2 * M_PI;
// How far apart the corners of a point where contours touch are pulled, in mm, and in
// float steps at the point: the parting must survive the float reply.
constexpr double kTouchGap = 1e-6;
constexpr double kTouchGapSteps = 8;

// Counter-clockwise angle from u to v in [0, 2 pi).
double AngleBetween(vec2 u, vec2 v) {
  double a = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
  return a < 0 ? a + kTwoPi : a;
}

double DistanceToSegment(vec2 p, vec2 a, vec2 b) {
  const vec2 ab = b - a, ap = p - a;
  const double l2 = ab.x * ab.x + ab.y * ab.y;
  const double t = l2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / l2, 0.0, 1.0) : 0.0;
  const vec2 d = ap - ab * t;
  return std::hypot(d.x, d.y);
}

struct Neighbours {
  std::vector<uint32_t> prev, next;
  std::vector<std::vector<uint32_t>> atPosition;  // vertices sharing each distinct position
  std::vector<uint32_t> position;                 // distinct position of each vertex
  std::vector<vec2> distinct;
};

Neighbours FindNeighbours(const SweptOutline& o) {
  Neighbours n;
  const size_t count = o.points.size();
  n.prev.resize(count);
  n.next.resize(count);
  for (const auto& loop : o.loops)
    for (size_t i = 0; i < loop.size(); ++i) {
      n.prev[loop[i]] = loop[(i + loop.size() - 1) % loop.size()];
      n.next[loop[i]] = loop[(i + 1) % loop.size()];
    }
  // Positions numbered in the order first met, each kept as its first point has it.
  const JoinedPositions joined = JoinByPosition(count, [&](size_t i) { return vec3{o.points[i].x, o.points[i].y, 0}; });
  n.position = joined.id;
  n.atPosition.resize(joined.at.size());
  for (uint32_t i = 0; i < count; ++i) {
    if (n.atPosition[n.position[i]].empty()) n.distinct.push_back(o.points[i]);
    n.atPosition[n.position[i]].push_back(i);
  }
  return n;
}

// The region near a shared point falls into corners, each starting (counter-clockwise) at
// an edge leaving the point. Direction d belongs to the corner whose leaving edge is the
// nearest one clockwise from d; that contour point's vertex serves the corner.
uint32_t CornerOwner(const SweptOutline& o, const Neighbours& n, uint32_t pos, vec2 d) {
  const auto& group = n.atPosition[pos];
  const vec2 p = n.distinct[pos];
  uint32_t best = group.front();
  double bestAngle = kTwoPi + 1;
  for (uint32_t v : group) {
    double a = AngleBetween(o.points[n.next[v]] - p, d);
    if (a < bestAngle) {
      bestAngle = a;
      best = v;
    }
  }
  return best;
}

// Outlines may let a vertex rest on an edge of another (or the same) contour. Splitting
// such edges there turns every touch into a shared position. Works on the outline grid,
// where the test for a point on an edge is exact.
Polygons SplitEdgesAtTouchingVertices(const Polygons& polys) {
  __extension__ typedef __int128 Wide;  // products of two grid coordinates
  using Pt = std::pair<int64_t, int64_t>;
  std::vector<std::vector<Pt>> paths;
  std::vector<Pt> byX;
  for (const SimplePolygon& poly : polys) {
    std::vector<Pt> path;
    for (const vec2& v : poly)
      path.emplace_back(std::llround(v.x * kOutlineGrid), std::llround(v.y * kOutlineGrid));
    byX.insert(byX.end(), path.begin(), path.end());
    paths.push_back(std::move(path));
  }
  if (byX.size() < 6) return polys;  // two triangles at least
  // Each edge scans the narrower of its x and y ranges in the sorted vertex lists.
  std::sort(byX.begin(), byX.end());
  byX.erase(std::unique(byX.begin(), byX.end()), byX.end());
  std::vector<Pt> byY;
  byY.reserve(byX.size());
  for (const Pt& p : byX) byY.emplace_back(p.second, p.first);
  std::sort(byY.begin(), byY.end());
  constexpr int64_t kLow = std::numeric_limits<int64_t>::min();
  constexpr int64_t kHigh = std::numeric_limits<int64_t>::max();

  Polygons out(polys.size());
  bool changed = false;
  std::vector<std::pair<Wide, Pt>> hits;  // position along the edge, vertex
  for (size_t k = 0; k < paths.size(); ++k) {
    const std::vector<Pt>& path = paths[k];
    const size_t n = path.size();
    for (size_t i = 0; i < n; ++i) {
      const Pt a = path[i], b = path[(i + 1) % n];
      out[k].push_back(polys[k][i]);
      const int64_t x0 = std::min(a.first, b.first), x1 = std::max(a.first, b.first);
      const int64_t y0 = std::min(a.second, b.second), y1 = std::max(a.second, b.second);
      auto xb = std::lower_bound(byX.begin(), byX.end(), Pt(x0, kLow));
      auto xe = std::upper_bound(xb, byX.end(), Pt(x1, kHigh));
      auto yb = std::lower_bound(byY.begin(), byY.end(), Pt(y0, kLow));
      auto ye = std::upper_bound(yb, byY.end(), Pt(y1, kHigh));
      const bool scanX = xe - xb <= ye - yb;
      hits.clear();
      for (auto it = scanX ? xb : yb, end = scanX ? xe : ye; it != end; ++it) {
        const Pt p = scanX ? *it : Pt(it->second, it->first);
        if (p.first < x0 || p.first > x1 || p.second < y0 || p.second > y1 || p == a || p == b)
          continue;
        const Wide ex = b.first - a.first, ey = b.second - a.second;
        const Wide px = p.first - a.first, py = p.second - a.second;
        if (ex * py - ey * px != 0) continue;
        hits.emplace_back(ex * px + ey * py, p);
      }
      if (hits.empty()) continue;
      changed = true;
      std::sort(hits.begin(), hits.end());
      for (const auto& h : hits)
        out[k].emplace_back(static_cast<double>(h.second.first) / kOutlineGrid,
                            static_cast<double>(h.second.second) / kOutlineGrid);
    }
  }
  return changed ? out : polys;
}

// Expects contours as a normalised outline gives them: three points or more, none twice in a
// row (the split adds only points between an edge's ends).
SweptOutline MakeSweptOutline(const Polygons& outline) {
  SweptOutline out;
  for (const SimplePolygon& poly : SplitEdgesAtTouchingVertices(outline)) {
    std::vector<uint32_t>& loop = out.loops.emplace_back(poly.size());
    std::iota(loop.begin(), loop.end(), static_cast<uint32_t>(out.points.size()));
    out.points.insert(out.points.end(), poly.begin(), poly.end());
  }
  const Neighbours n = FindNeighbours(out);
  if (n.distinct.size() == out.points.size()) return out;  // no contours touch

  // follow[v]: the vertex whose corner the edge into v's point bounds. Walking v, then
  // follow[next[v]], traces the region's boundary with every corner on its own.
  const uint32_t count = static_cast<uint32_t>(out.points.size());
  std::vector<uint32_t> follow(count);
  std::iota(follow.begin(), follow.end(), 0u);
  std::vector<vec2> moved = out.points;
  // The second point of each corner cut off by a chord, after its first (the vertex).
  std::vector<uint32_t> cutAt(count, UINT32_MAX);
  for (uint32_t pos = 0; pos < n.atPosition.size(); ++pos) {
    const auto& group = n.atPosition[pos];
    if (group.size() < 2) continue;
    const vec2 p = n.distinct[pos];
    std::vector<uint32_t> owner(group.size());
    for (size_t i = 0; i < group.size(); ++i) owner[i] = CornerOwner(out, n, pos, out.points[n.prev[group[i]]] - p);
    // Corners must alternate leaving and arriving edges, each vertex owning one; otherwise
    // leave the point as is.
    if (!std::is_permutation(owner.begin(), owner.end(), group.begin())) continue;
    for (size_t i = 0; i < group.size(); ++i) follow[group[i]] = owner[i];
    // Part the corners by a hair, well short of their edges. An obtuse convex corner is cut
    // off by a chord that far from the point where its edges are long enough for that: its
    // vertex pulled in would cut a nearly flat corner off along its neighbours' whole
    // length. Other corners have their vertex pulled along the bisector.
    for (size_t i = 0; i < group.size(); ++i) {
      const uint32_t v = owner[i];  // corner from v's leaving edge round to group[i]'s arriving one
      const vec2 out1 = out.points[n.next[v]] - p, in1 = out.points[n.prev[group[i]]] - p;
      const double half = AngleBetween(out1, in1) / 2;
      const double len = std::hypot(out1.x, out1.y), lenIn = std::hypot(in1.x, in1.y);
      const double gap = std::max(kTouchGap, kTouchGapSteps * FloatStep(std::max(std::fabs(p.x), std::fabs(p.y))));
      const double c = std::cos(half), s = std::sin(half);
      if (2 * half > kTwoPi / 4 && 2 * half < kTwoPi / 2 && gap < 0.25 * std::min(len, lenIn) * c) {
        moved[v] = p + in1 * (gap / c / lenIn);
        cutAt[v] = static_cast<uint32_t>(moved.size());
        moved.push_back(p + out1 * (gap / c / len));
        continue;
      }
      // Short of the edges beyond its neighbours too: the tip of a sliver a hair high
      // would be pulled across its far edge and turn it over.
      const uint32_t after = n.next[v], before = n.prev[group[i]];
      const double beyond = std::min(DistanceToSegment(p, out.points[after], out.points[n.next[after]]),
                                     DistanceToSegment(p, out.points[n.prev[before]], out.points[before]));
      const double reach = std::min({gap, 0.25 * len, 0.25 * lenIn, 0.25 * beyond});
      const vec2 dir((c * out1.x - s * out1.y) / len, (s * out1.x + c * out1.y) / len);
      moved[v] = p + dir * reach;
    }
  }
  out.points = std::move(moved);
  std::vector<bool> done(count, false);
  std::vector<std::vector<uint32_t>> loops;
  for (const auto& loop : out.loops)
    for (uint32_t start : loop) {
      if (done[start]) continue;
      std::vector<uint32_t> traced;
      for (uint32_t v = start; !done[v]; v = follow[n.next[v]]) {
        done[v] = true;
        traced.push_back(v);
        if (cutAt[v] != UINT32_MAX) traced.push_back(cutAt[v]);
      }
      if (traced.size() >= 3) loops.push_back(std::move(traced));
    }
  out.loops = std::move(loops);
  return out;
}

// Counter-clockwise cap triangles over the outline's vertices, no points added.
std::vector<std::array<uint32_t, 3>> CapTriangles(const SweptOutline& o) {
  const Neighbours n = FindNeighbours(o);
  std::vector<std::vector<uint32_t>> loops = o.loops;
  for (auto& loop : loops)
    for (uint32_t& v : loop) v = n.position[v];
  auto tris = TriangulateContours(n.distinct, loops);
  for (auto& t : tris) {
    const vec2 c = (n.distinct[t[0]] + n.distinct[t[1]] + n.distinct[t[2]]) * (1.0 / 3);
    for (uint32_t& corner : t) {
      const auto& group = n.atPosition[corner];
      corner = group.size() == 1 ? group.front() : CornerOwner(o, n, corner, c - n.distinct[corner]);
    }
  }
  return tris;
}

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
  auto onAxis = [&](uint32_t j) { return o.points[j].x <= 0; };  // the clip leaves nothing left of it
  for (uint32_t j = 0; j < o.points.size(); ++j) {
    const vec2& p = o.points[j];
    first[j] = static_cast<uint32_t>(mesh.verts.size());
    if (onAxis(j)) {
      mesh.verts.emplace_back(0, 0, p.y);
      continue;
    }
    for (int i = 0; i < ringCount; ++i) {
      const double a = deg * i / steps;
      mesh.verts.emplace_back(p.x * cosd(a), p.x * sind(a), p.y);
    }
  }
  auto id = [&](uint32_t j, int i) {
    if (onAxis(j)) return first[j];
    return first[j] + static_cast<uint32_t>(full ? i % ringCount : i);
  };

  for (const auto& loop : o.loops)
    for (size_t e = 0; e < loop.size(); ++e) {
      const uint32_t a = loop[e], b = loop[(e + 1) % loop.size()];
      if (onAxis(a) && onAxis(b)) continue;  // sweeps to nothing
      for (int i = 0; i < steps; ++i) {
        const uint32_t a0 = id(a, i), a1 = id(a, i + 1), b0 = id(b, i), b1 = id(b, i + 1);
        if (onAxis(a)) {
          mesh.tris.push_back({a0, b1, b0});
        } else if (onAxis(b)) {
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
