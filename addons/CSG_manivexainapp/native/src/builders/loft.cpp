#include "builders/loft.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

#include "builders/outlines.h"
#include "builders/shapes_2d.h"
#include "kernel/loop_caps.h"
#include "kernel/self_intersection.h"
#include "pipeline/accessors.h"

namespace vexamanifold {

using kernel::CrossSection;
using kernel::Manifold;
using kernel::SignedArea;
using kernel::vec2;

namespace {

using Loop = std::vector<vec2>;
using Tri = std::array<uint32_t, 3>;

constexpr size_t kSubdivideLimit = 2048;
constexpr size_t kResampleCount = 512;
constexpr double kSimplifyTolerance = 1e-9;
// Loops whose areas differ by less than this share of the larger count as equal.
constexpr double kEqualAreaShare = 1e-4;
constexpr double kPi = 3.14159265358979323846;

vec2 Centroid(const Loop& loop) {
  const double area = SignedArea(loop);
  const size_t n = loop.size();
  double cx = 0, cy = 0;
  if (std::fabs(area) > 0) {
    for (size_t k = 0; k < n; ++k) {
      const vec2& p = loop[k];
      const vec2& q = loop[(k + 1) % n];
      const double c = p.x * q.y - q.x * p.y;
      cx += (p.x + q.x) * c;
      cy += (p.y + q.y) * c;
    }
    return {cx / (6 * area), cy / (6 * area)};
  }
  for (const vec2& p : loop) {
    cx += p.x;
    cy += p.y;
  }
  return {cx / n, cy / n};
}

struct SortedLoop {
  Loop points;
  double area = 0;  // signed
};

// Contours of at least 3 points, largest absolute area first.
std::vector<SortedLoop> ExtractLoops(const CrossSection& cs) {
  std::vector<SortedLoop> loops;
  for (auto& contour : cs.Simplify(kSimplifyTolerance).ToPolygons()) {
    if (contour.size() < 3) continue;
    SortedLoop l;
    l.area = SignedArea(contour);
    l.points = std::move(contour);
    loops.push_back(std::move(l));
  }
  std::stable_sort(loops.begin(), loops.end(), [](const SortedLoop& a, const SortedLoop& b) {
    return std::fabs(a.area) > std::fabs(b.area);
  });
  return loops;
}

Loop SubdivideLoop(const Loop& loop, size_t k) {
  Loop out;
  if (k < 1 || loop.empty()) return out;
  const size_t n = loop.size();
  out.reserve(n * k);
  for (size_t i = 0; i < n; ++i) {
    const vec2 a = loop[i];
    const vec2 d = loop[(i + 1) % n] - a;
    for (size_t s = 0; s < k; ++s) out.push_back(a + d * (static_cast<double>(s) / k));
  }
  return out;
}

Loop ResampleLoop(const Loop& loop) {
  if (loop.empty()) return {};
  const size_t n = loop.size();
  if (n == 1) return Loop(kResampleCount, loop[0]);
  std::vector<double> len(n);
  double perimeter = 0;
  for (size_t i = 0; i < n; ++i) {
    const vec2 d = loop[(i + 1) % n] - loop[i];
    len[i] = std::hypot(d.x, d.y);
    perimeter += len[i];
  }
  if (!(perimeter > 0)) return Loop(kResampleCount, loop[0]);
  const double step = perimeter / kResampleCount;
  Loop out;
  out.reserve(kResampleCount);
  size_t j = 0;
  double acc = 0;
  for (size_t m = 0; m < kResampleCount; ++m) {
    const double target = static_cast<double>(m) * step;
    while (j < n - 1 && target > acc + len[j]) {
      acc += len[j];
      ++j;
    }
    const double t = len[j] > 0 ? (target - acc) / len[j] : 0;
    out.push_back(loop[j] + (loop[(j + 1) % n] - loop[j]) * t);
  }
  return out;
}

bool EqualArea(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  return std::fabs(a - b) <= kEqualAreaShare * std::max(a, b);
}

// Pairs by rank, largest with largest. Where loops of equal area make the rank order
// arbitrary (two equal holes), the loops of that stretch of ranks are paired by nearest
// centroid instead, the top moved by (dx, dy), so equal holes never swap ends.
std::vector<std::pair<size_t, size_t>> PairLoops(const std::vector<SortedLoop>& lb,
                                                 const std::vector<SortedLoop>& lt, double dx,
                                                 double dy) {
  std::vector<std::pair<size_t, size_t>> pairs;
  const size_t nB = lb.size(), nT = lt.size(), m = std::min(nB, nT);
  size_t i = 0;
  while (i < m) {
    size_t j = i + 1;
    while (j < std::max(nB, nT) &&
           ((j < nB && EqualArea(lb[j].area, lb[j - 1].area)) ||
            (j < nT && EqualArea(lt[j].area, lt[j - 1].area))))
      ++j;
    const size_t bEnd = std::min(j, nB), tEnd = std::min(j, nT);
    if (bEnd - i == 1 && tEnd - i == 1) {
      pairs.emplace_back(i, i);
      i = j;
      continue;
    }
    struct Candidate {
      double dist;
      size_t b, t;
    };
    std::vector<Candidate> candidates;
    for (size_t b = i; b < bEnd; ++b) {
      const vec2 cb = Centroid(lb[b].points);
      for (size_t t = i; t < tEnd; ++t) {
        const vec2 ct = Centroid(lt[t].points) + vec2(dx, dy);
        candidates.push_back({std::hypot(ct.x - cb.x, ct.y - cb.y), b, t});
      }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.dist < y.dist; });
    std::vector<bool> usedB(bEnd, false), usedT(tEnd, false);
    std::vector<std::pair<size_t, size_t>> group;
    for (const Candidate& c : candidates) {
      if (usedB[c.b] || usedT[c.t]) continue;
      usedB[c.b] = usedT[c.t] = true;
      group.emplace_back(c.b, c.t);
    }
    std::sort(group.begin(), group.end());  // bottom rank order, as without ties
    pairs.insert(pairs.end(), group.begin(), group.end());
    i = j;
  }
  return pairs;
}

// The top start that puts paired points nearest: the smallest shift among equal costs.
size_t BestShift(const Loop& b, const Loop& t, double dx, double dy) {
  const size_t n = b.size();
  size_t best = 0;
  double bestCost = std::numeric_limits<double>::infinity();
  for (size_t h = 0; h < n; ++h) {
    if (h % 64 == 63) kernel::CheckTimeLimit("loft");
    double cost = 0;
    for (size_t k = 0; k < n && cost < bestCost; ++k) {
      const vec2& p = t[(k + h) % n];
      const double ex = dx + p.x - b[k].x, ey = dy + p.y - b[k].y;
      cost += ex * ex + ey * ey;
    }
    // Terms are never negative: a cost cut short has already lost.
    if (cost < bestCost) {
      bestCost = cost;
      best = h;
    }
  }
  return best;
}

struct PreparedPair {
  Loop bottom, top;  // same point count, same orientation, top turned to its best start
};

// Triangles over one loop (indices 0..n-1) that run along it, so that they close the
// walls at the top; reversed they close the bottom. A loop that cannot be triangulated
// as a polygon (it crosses itself after resampling) gets a fan from its first point.
std::vector<Tri> LoopCap(const Loop& loop, bool ccw) {
  const uint32_t n = static_cast<uint32_t>(loop.size());
  if (ccw) {
    std::vector<Tri> tris = kernel::TriangulateLoops({loop});
    if (!tris.empty()) return tris;
  } else {
    std::vector<Tri> tris = kernel::TriangulateLoops({Loop(loop.rbegin(), loop.rend())});
    if (!tris.empty()) {
      for (Tri& t : tris) t = {n - 1 - t[0], n - 1 - t[2], n - 1 - t[1]};
      return tris;
    }
  }
  std::vector<Tri> fan;
  for (uint32_t j = 0; j + 2 < n; ++j) fan.push_back({0, j + 1, j + 2});
  return fan;
}

// The cap of one end: all loops of the end together when they nest as outer loops and
// holes (an annulus gets one ring-shaped cap), else each loop on its own. Indices count
// the loops' points loop after loop.
std::vector<Tri> EndCap(const std::vector<const Loop*>& loops, const std::vector<bool>& ccw) {
  kernel::Polygons all;
  for (const Loop* l : loops) all.push_back(*l);
  std::vector<Tri> tris = kernel::TriangulateLoops(all);
  if (!tris.empty()) return tris;
  uint32_t base = 0;
  for (size_t i = 0; i < loops.size(); ++i) {
    for (Tri t : LoopCap(*loops[i], ccw[i])) tris.push_back({base + t[0], base + t[1], base + t[2]});
    base += static_cast<uint32_t>(loops[i]->size());
  }
  return tris;
}


// How the wall quads (b(k), b(k1), t(k1), t(k)) are cut into triangles: on the diagonal
// b(k)-t(k1) as written, or each on its shorter diagonal, with a quad whose sides cross
// (its top edge runs against its bottom edge) split at that crossing into two triangles.
enum class WallCut { Written, Shorter };

using kernel::vec3;

vec3 Sub(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Where the segments p0-p1 and q0-q1 cross inside both, or false: the closest points of
// the two lines, when they lie strictly inside both segments and (nearly) coincide.
bool SidesCross(const vec3& p0, const vec3& p1, const vec3& q0, const vec3& q1, vec3* at) {
  const vec3 u = Sub(p1, p0), v = Sub(q1, q0), w = Sub(p0, q0);
  const double a = Dot(u, u), b = Dot(u, v), c = Dot(v, v), d = Dot(u, w), e = Dot(v, w);
  const double den = a * c - b * b;
  if (!(den > 1e-12 * a * c)) return false;  // parallel sides
  const double sp = (b * e - c * d) / den, sq = (a * e - b * d) / den;
  constexpr double kInside = 1e-9;
  if (sp <= kInside || sp >= 1 - kInside || sq <= kInside || sq >= 1 - kInside) return false;
  const vec3 pp{p0.x + sp * u.x, p0.y + sp * u.y, p0.z + sp * u.z};
  const vec3 qq{q0.x + sq * v.x, q0.y + sq * v.y, q0.z + sq * v.z};
  const vec3 gap = Sub(pp, qq);
  if (Dot(gap, gap) > 1e-18 * std::max(a, c)) return false;
  *at = {(pp.x + qq.x) / 2, (pp.y + qq.y) / 2, (pp.z + qq.z) / 2};
  return true;
}

kernel::MeshGL64 WriteMesh(const std::vector<PreparedPair>& prepared, const std::vector<bool>& ccw,
                   double dx, double dy, double height, double s, double c, WallCut cut) {
  kernel::MeshGL64 mesh;
  mesh.numProp = 3;
  std::vector<uint32_t> first;  // index of the first vertex of each pair
  for (const PreparedPair& pair : prepared) {
    first.push_back(static_cast<uint32_t>(mesh.vertProperties.size() / 3));
    for (size_t k = 0; k < pair.bottom.size(); ++k) {
      const vec2 b = pair.bottom[k], t = pair.top[k];
      mesh.vertProperties.insert(mesh.vertProperties.end(),
                                 {b.x, b.y, 0, dx + t.x, c * (dy + t.y), height + s * (dy + t.y)});
    }
  }
  auto add = [&](uint64_t a, uint64_t b, uint64_t d) {
    mesh.triVerts.insert(mesh.triVerts.end(), {a, b, d});
  };
  auto point = [&](uint64_t i) {
    return vec3{mesh.vertProperties[3 * i], mesh.vertProperties[3 * i + 1], mesh.vertProperties[3 * i + 2]};
  };
  // Loop point number of an end cap to mesh vertex: bottom vertices are even, top odd.
  std::vector<uint32_t> vertexOf;
  for (size_t i = 0; i < prepared.size(); ++i)
    for (size_t k = 0; k < prepared[i].bottom.size(); ++k)
      vertexOf.push_back(first[i] + 2 * static_cast<uint32_t>(k));

  std::vector<const Loop*> bottoms, tops;
  for (const PreparedPair& pair : prepared) {
    bottoms.push_back(&pair.bottom);
    tops.push_back(&pair.top);
  }
  for (const Tri& t : EndCap(bottoms, ccw)) add(vertexOf[t[0]], vertexOf[t[2]], vertexOf[t[1]]);
  constexpr uint64_t kNone = UINT64_MAX;
  for (size_t i = 0; i < prepared.size(); ++i) {
    const uint32_t n = static_cast<uint32_t>(prepared[i].bottom.size());
    // The crossing point on each side edge b(k)-t(k), shared by the two quads along it; a
    // side takes one crossing only, so of two crossing quads in a row the second stays whole.
    std::vector<uint64_t> onSide(n, kNone);
    std::vector<bool> crossed(n, false);
    if (cut == WallCut::Shorter)
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t k1 = (k + 1) % n;
        const uint64_t bk = first[i] + 2 * k, bk1 = first[i] + 2 * k1;
        vec3 x;
        if (onSide[k] != kNone || onSide[k1] != kNone || n < 3) continue;
        if (!SidesCross(point(bk), point(bk + 1), point(bk1), point(bk1 + 1), &x)) continue;
        onSide[k] = onSide[k1] = mesh.vertProperties.size() / 3;
        mesh.vertProperties.insert(mesh.vertProperties.end(), {x.x, x.y, x.z});
        crossed[k] = true;
      }
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t k1 = (k + 1) % n;
      const uint64_t bk = first[i] + 2 * k, bk1 = first[i] + 2 * k1, tk = bk + 1, tk1 = bk1 + 1;
      const uint64_t l = onSide[k], r = onSide[k1];
      if (cut == WallCut::Written) {
        add(bk, bk1, tk1);
        add(bk, tk1, tk);
      } else if (crossed[k]) {
        add(bk, bk1, l);
        add(l, tk1, tk);
      } else if (l != kNone && r != kNone) {
        add(bk, bk1, r);
        add(bk, r, l);
        add(l, r, tk1);
        add(l, tk1, tk);
      } else if (r != kNone) {
        add(r, tk1, tk);
        add(r, tk, bk);
        add(r, bk, bk1);
      } else if (l != kNone) {
        add(l, bk, bk1);
        add(l, bk1, tk1);
        add(l, tk1, tk);
      } else {
        const vec3 d1 = Sub(point(tk1), point(bk)), d2 = Sub(point(tk), point(bk1));
        if (Dot(d1, d1) <= Dot(d2, d2)) {
          add(bk, bk1, tk1);
          add(bk, tk1, tk);
        } else {
          add(bk, bk1, tk);
          add(bk1, tk1, tk);
        }
      }
    }
  }
  for (const Tri& t : EndCap(tops, ccw))
    add(vertexOf[t[0]] + 1, vertexOf[t[1]] + 1, vertexOf[t[2]] + 1);
  return mesh;
}

}  // namespace

Manifold Loft(const CrossSection& bottom, const CrossSection& top, double height, double dx,
              double dy, double tilt, int) {
  if (bottom.IsEmpty() || top.IsEmpty() || !(height > 0)) return Manifold();
  if (!std::isfinite(height) || !std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(tilt))
    return Manifold();
  const double s = std::sin(tilt * kPi / 180), c = std::cos(tilt * kPi / 180);
  const std::vector<SortedLoop> lb = ExtractLoops(bottom);
  const std::vector<SortedLoop> lt = ExtractLoops(top);
  if (lb.empty() || lt.empty()) return Manifold();

  std::vector<PreparedPair> prepared;
  std::vector<bool> ccw;
  long long triangles = 0;
  bool holeToOuter = false;  // the rank pairing joined a hole of one end to an outer loop
  for (const auto& [ib, it] : PairLoops(lb, lt, dx, dy)) {
    kernel::CheckTimeLimit("loft");
    const Loop& B = lb[ib].points;
    Loop T = lt[it].points;
    if (lb[ib].area * lt[it].area < 0) {
      std::reverse(T.begin(), T.end());
      holeToOuter = true;
    }
    const size_t nB = B.size(), nT = T.size();
    const size_t g = std::gcd(nB, nT);
    const size_t L = nB / g * nT;
    PreparedPair pair;
    if (L <= kSubdivideLimit) {
      pair.bottom = SubdivideLoop(B, nT / g);
      pair.top = SubdivideLoop(T, nB / g);
    } else {
      pair.bottom = ResampleLoop(B);
      pair.top = ResampleLoop(T);
    }
    triangles += 4 * static_cast<long long>(pair.bottom.size());
    if (triangles > kMaxLoftTriangles)
      throw std::runtime_error("loft: " + std::to_string(triangles) +
                               " triangles exceed the limit of " +
                               std::to_string(kMaxLoftTriangles));
    const size_t n = pair.bottom.size();
    if (pair.top.size() >= 2 && pair.top.size() == n) {
      const size_t h = BestShift(pair.bottom, pair.top, dx, dy);
      std::rotate(pair.top.begin(), pair.top.begin() + static_cast<std::ptrdiff_t>(h),
                  pair.top.end());
    }
    ccw.push_back(lb[ib].area > 0);
    prepared.push_back(std::move(pair));
  }

  const kernel::MeshGL64 written = WriteMesh(prepared, ccw, dx, dy, height, s, c, WallCut::Written);
  if (written.vertProperties.empty() || written.triVerts.empty()) return Manifold();
  Manifold solid(written);
  if (solid.GetStatus() != kernel::Status::NoError) return Manifold();
  kernel::CheckTimeLimit("loft");
  if (!kernel::SelfIntersects(solid)) return solid;
  // Walls that fold over themselves on the written diagonal, or flat quads whose top edge
  // runs against the bottom one, may still make a clean skin cut another way.
  kernel::CheckTimeLimit("loft");
  const Manifold retry(WriteMesh(prepared, ccw, dx, dy, height, s, c, WallCut::Shorter));
  if (retry.GetStatus() == kernel::Status::NoError && !kernel::SelfIntersects(retry)) return retry;
  if (holeToOuter)
    throw LoftCrossesItself(
        "loft: its side walls cross themselves (pairing the loops by size joins a hole of one "
        "outline to an outer contour of the other)");
  throw LoftCrossesItself(
      "loft: its side walls cross themselves (the bottom and top outlines are too unlike "
      "where their points are paired, as at the inner corners of a concave outline and "
      "its offset)");
}

Manifold BuildLoft(VexaPipeline& p, const json& doc, const json& obj, const std::string&,
                   const VexaPipeline::VisitSet* visiting) {
  const std::vector<CrossSection> bottoms = ResolveOutlines(p, doc, Jobj(obj, "bottom"), visiting);
  const std::vector<CrossSection> tops = ResolveOutlines(p, doc, Jobj(obj, "top"), visiting);
  if (bottoms.empty() || tops.empty()) return Manifold();
  const CrossSection B = Union2D(bottoms), T = Union2D(tops);
  if (B.IsEmpty() || T.IsEmpty()) return Manifold();
  const json& size = Jobj(obj, "size");
  const double height = std::max(Jd(Jobj(size, "height"), 10), 0.0001);
  const double dx = Jd(Jobj(size, "x"), 0), dy = Jd(Jobj(size, "y"), 0);
  const double tilt = Jd(Jobj(size, "rotate"), 0);
  Manifold solid = Loft(B, T, height, dx, dy, tilt, p.segments);
  const double wall = Jd(Jobj(size, "wall"), 0);
  if (std::fabs(wall) > 1e-9 && !solid.IsEmpty()) {
    const CrossSection B2 = Offset2D(B, -wall, 1, 2.0, p.segments);
    const CrossSection T2 = Offset2D(T, -wall, 1, 2.0, p.segments);
    const Manifold inner = Loft(B2, T2, height, dx, dy, tilt, p.segments);
    if (!inner.IsEmpty()) solid = wall > 0 ? solid - inner : inner - solid;
  }
  return solid;
}

}  // namespace vexamanifold
