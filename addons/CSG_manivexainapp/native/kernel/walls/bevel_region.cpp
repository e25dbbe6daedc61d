// Where the contours of a region touch, the straight skeleton has no defined answer (and
// CGAL's builder may crash or never finish), so they are checked and parted first.
#include "walls/bevel_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "outlines/outline_grid.h"

namespace kernel {

namespace {

constexpr const char* kCheckStep = "check of a chamfer outline";

struct GridPoint {
  int64_t x, y;
  bool operator==(const GridPoint& o) const { return x == o.x && y == o.y; }
};

struct Edge {
  GridPoint a, b;
  size_t contour, index, count;  // count: points of its contour
};

GridPoint OnGrid(const vec2& v) {
  return {static_cast<int64_t>(std::llround(v.x * kOutlineGrid)),
          static_cast<int64_t>(std::llround(v.y * kOutlineGrid))};
}

int Orientation(const GridPoint& a, const GridPoint& b, const GridPoint& c) {
  const __int128 d = static_cast<__int128>(b.x - a.x) * (c.y - a.y) -
                     static_cast<__int128>(b.y - a.y) * (c.x - a.x);
  return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// c on the segment a-b, given that the three are collinear.
bool Within(const GridPoint& a, const GridPoint& b, const GridPoint& c) {
  return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
         c.y <= std::max(a.y, b.y);
}

// Closed segments that share at least one point.
bool Meet(const Edge& e, const Edge& f) {
  const int o1 = Orientation(e.a, e.b, f.a), o2 = Orientation(e.a, e.b, f.b);
  const int o3 = Orientation(f.a, f.b, e.a), o4 = Orientation(f.a, f.b, e.b);
  if (o1 != o2 && o3 != o4 && o1 * o2 <= 0 && o3 * o4 <= 0) return true;
  return (o1 == 0 && Within(e.a, e.b, f.a)) || (o2 == 0 && Within(e.a, e.b, f.b)) ||
         (o3 == 0 && Within(f.a, f.b, e.a)) || (o4 == 0 && Within(f.a, f.b, e.b));
}

bool BoxesOverlap(const Edge& e, const Edge& f) {
  return std::max(e.a.x, e.b.x) >= std::min(f.a.x, f.b.x) && std::max(f.a.x, f.b.x) >= std::min(e.a.x, e.b.x) &&
         std::max(e.a.y, e.b.y) >= std::min(f.a.y, f.b.y) && std::max(f.a.y, f.b.y) >= std::min(e.a.y, e.b.y);
}

bool Neighbours(const Edge& e, const Edge& f) {
  if (e.contour != f.contour) return false;
  return (e.index + 1) % e.count == f.index || (f.index + 1) % f.count == e.index;
}

}  // namespace

bool ContoursApart(const Polygons& contours) {
  std::vector<Edge> edges;
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (size_t c = 0; c < contours.size(); ++c) {
    const size_t n = contours[c].size();
    for (size_t i = 0; i < n; ++i) {
      const Edge e{OnGrid(contours[c][i]), OnGrid(contours[c][(i + 1) % n]), c, i, n};
      if (e.a == e.b) return false;
      x0 = std::min({x0, e.a.x, e.b.x}), y0 = std::min({y0, e.a.y, e.b.y});
      x1 = std::max({x1, e.a.x, e.b.x}), y1 = std::max({y1, e.a.y, e.b.y});
      edges.push_back(e);
    }
  }
  if (edges.empty()) return true;
  // A uniform grid of about one cell per edge; each edge is listed in the cells it passes
  // (column by column, the rows its stretch of that column spans, one grid step wider),
  // and only edges sharing a cell are compared.
  const int64_t side = std::clamp<int64_t>(static_cast<int64_t>(std::sqrt(double(edges.size()))), 1, 2048);
  const double cellX = std::max(1.0, double(x1 - x0) / side), cellY = std::max(1.0, double(y1 - y0) / side);
  auto cellOf = [&](double v, int64_t lo, double cell) {
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor((v - double(lo)) / cell)), 0, side - 1);
  };
  std::vector<std::vector<uint32_t>> cells(static_cast<size_t>(side * side));
  for (uint32_t k = 0; k < edges.size(); ++k) {
    const Edge& e = edges[k];
    const GridPoint& a = e.a.x <= e.b.x ? e.a : e.b;
    const GridPoint& b = e.a.x <= e.b.x ? e.b : e.a;
    const int64_t cx0 = cellOf(double(a.x) - 1, x0, cellX), cx1 = cellOf(double(b.x) + 1, x0, cellX);
    for (int64_t cx = cx0; cx <= cx1; ++cx) {
      // The segment's y over this column's x range.
      const double xa = std::max(double(a.x), x0 + cx * cellX - 1);
      const double xb = std::min(double(b.x), x0 + (cx + 1) * cellX + 1);
      double ya = a.y, yb = b.y;
      if (b.x != a.x) {
        const double slope = double(b.y - a.y) / double(b.x - a.x);
        ya = a.y + slope * (xa - a.x);
        yb = a.y + slope * (xb - a.x);
      }
      const int64_t cy0 = cellOf(std::min(ya, yb) - 1, y0, cellY), cy1 = cellOf(std::max(ya, yb) + 1, y0, cellY);
      for (int64_t cy = cy0; cy <= cy1; ++cy) cells[static_cast<size_t>(cy * side + cx)].push_back(k);
    }
  }
  size_t tests = 0;
  for (const std::vector<uint32_t>& cell : cells)
    for (size_t i = 0; i < cell.size(); ++i)
      for (size_t j = i + 1; j < cell.size(); ++j) {
        if (++tests % 65536 == 0) CheckTimeLimit(kCheckStep);
        const Edge& e = edges[cell[i]];
        const Edge& f = edges[cell[j]];
        if (!BoxesOverlap(e, f)) continue;
        if (Neighbours(e, f)) {
          // Neighbours share one corner; they meet elsewhere only where they fold back.
          const bool eFirst = (e.index + 1) % e.count == f.index;
          const GridPoint& farE = eFirst ? e.a : e.b;
          const GridPoint& farF = eFirst ? f.b : f.a;
          if (Orientation(e.a, e.b, farF) == 0 && (Within(e.a, e.b, farF) || Within(f.a, f.b, farE)))
            return false;
          continue;
        }
        if (Meet(e, f)) return false;
      }
  return true;
}

Polygons PartContours(const Polygons& region, double steps) {
  // A mitre cut off at a corner would grow into a bevel face of its own.
  constexpr double kSharp = 1e4;
  return CrossSection(region).Offset(-steps / kOutlineGrid, CrossSection::JoinType::Miter, kSharp).ToPolygons();
}

}  // namespace kernel
