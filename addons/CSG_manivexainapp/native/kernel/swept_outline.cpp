// Contour bookkeeping for swept solids: which vertex each edge and cap corner uses.
#include "kernel/swept_outline.h"

#include <cmath>
#include <map>
#include <utility>

#include "kernel/triangulate.h"

namespace kernel {

namespace {

constexpr double kTwoPi = 2 * 3.14159265358979323846;

// Counter-clockwise angle from u to v in [0, 2 pi).
double AngleBetween(vec2 u, vec2 v) {
  double a = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
  return a < 0 ? a + kTwoPi : a;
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
  n.position.resize(count);
  for (const auto& loop : o.loops)
    for (size_t i = 0; i < loop.size(); ++i) {
      n.prev[loop[i]] = loop[(i + loop.size() - 1) % loop.size()];
      n.next[loop[i]] = loop[(i + 1) % loop.size()];
    }
  std::map<std::pair<double, double>, uint32_t> slot;
  for (uint32_t i = 0; i < count; ++i) {
    auto it = slot.emplace(std::make_pair(o.points[i].x, o.points[i].y),
                           static_cast<uint32_t>(n.distinct.size()));
    if (it.second) {
      n.distinct.push_back(o.points[i]);
      n.atPosition.emplace_back();
    }
    n.position[i] = it.first->second;
    n.atPosition[it.first->second].push_back(i);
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

}  // namespace

SweptOutline MakeSweptOutline(const Polygons& polys) {
  SweptOutline out;
  for (const SimplePolygon& poly : polys) {
    std::vector<uint32_t> loop;
    for (const vec2& p : poly) {
      if (!loop.empty() && out.points[loop.back()] == p) continue;
      loop.push_back(static_cast<uint32_t>(out.points.size()));
      out.points.push_back(p);
    }
    while (loop.size() > 1 && out.points[loop.front()] == out.points[loop.back()]) {
      loop.pop_back();
      out.points.pop_back();
    }
    if (loop.size() >= 3) {
      out.loops.push_back(std::move(loop));
    } else {
      out.points.resize(out.points.size() - loop.size());
    }
  }
  out.endOf.resize(out.points.size());
  for (uint32_t v = 0; v < out.points.size(); ++v) out.endOf[v] = v;
  const Neighbours n = FindNeighbours(out);
  for (uint32_t pos = 0; pos < n.atPosition.size(); ++pos) {
    if (n.atPosition[pos].size() < 2) continue;
    for (uint32_t v : n.atPosition[pos])
      out.endOf[v] = CornerOwner(out, n, pos, out.points[n.prev[v]] - n.distinct[pos]);
  }
  return out;
}

std::vector<std::array<uint32_t, 3>> CapTriangles(const SweptOutline& o) {
  const Neighbours n = FindNeighbours(o);
  std::vector<std::vector<uint32_t>> loops;
  loops.reserve(o.loops.size());
  for (const auto& loop : o.loops) {
    std::vector<uint32_t> d;
    d.reserve(loop.size());
    for (uint32_t v : loop) d.push_back(n.position[v]);
    loops.push_back(std::move(d));
  }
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

}  // namespace kernel
