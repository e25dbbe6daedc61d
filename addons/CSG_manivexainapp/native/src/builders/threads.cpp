#include "builders/threads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "kernel/hole_walls.h"
#include "pipeline/accessors.h"

namespace vexamanifold {

using kernel::Manifold;

namespace {

// Minor diameter of the ISO basic profile: D - 2 * 5/8 * (sqrt(3)/2) * P.
constexpr double kMinorDiameterFactor = 1.0825317547305482;

struct Standard {
  const char* name;
  double diameter, pitch;
};
constexpr Standard kStandards[] = {
    {"M3", 3, 0.5},   {"M4", 4, 0.7},   {"M5", 5, 0.8},    {"M6", 6, 1.0},   {"M8", 8, 1.25},
    {"M10", 10, 1.5}, {"M12", 12, 1.75}, {"M16", 16, 2.0}, {"M20", 20, 2.5},
};

void ApplyStandard(const json& size, ThreadSize* t) {
  const json& standard = Jobj(size, "standard");
  if (standard.is_string()) StandardThreadSize(standard.get<std::string>(), t);
}

// One turn of the screw's outer surface as radius over height from the turn's start, in
// rising height within one pitch; the last point joins the first of the next turn.
struct TurnPoint {
  double h, r;
};

// The ISO turn: the flank, the crest, the other flank, then the root on the core's radius.
std::vector<TurnPoint> IsoTurn(double radius, double r1, double pitch) {
  return {{0, r1}, {5 * pitch / 16, radius}, {7 * pitch / 16, radius}, {3 * pitch / 4, r1}};
}

// The radius of the turn at height h above a turn's start, any h.
double TurnRadius(const std::vector<TurnPoint>& turn, double pitch, double h) {
  h -= pitch * std::floor(h / pitch);
  if (h < turn[0].h) h += pitch;
  const size_t m = turn.size();
  for (size_t j = 0; j < m; ++j) {
    const TurnPoint a = turn[j];
    const TurnPoint b = j + 1 < m ? turn[j + 1] : TurnPoint{turn[0].h + pitch, turn[0].r};
    if (h >= a.h && h <= b.h) return b.h > a.h ? a.r + (b.r - a.r) * (h - a.h) / (b.h - a.h) : std::max(a.r, b.r);
  }
  return turn[0].r;
}

// The outer surface of the union of the turn shifted up by each of `shifts`: at every height
// the largest radius of the shifted turns. Between the shifted points every turn is
// straight, so the largest changes only where two of them cross. The points are those of
// `every` shift (a superset of `shifts`), so turns of subsets of one set of copies share
// their points, and their radii wherever the same copy is outermost.
std::vector<TurnPoint> UnitedTurn(const std::vector<TurnPoint>& turn, double pitch,
                                  const std::vector<double>& shifts, const std::vector<double>& every) {
  const double tol = 1e-12 * pitch;
  auto wrap = [&](double h) {
    h -= pitch * std::floor(h / pitch);
    return h >= pitch - tol ? 0.0 : h;
  };
  std::vector<double> hs;
  for (double s : every)
    for (const TurnPoint& t : turn) hs.push_back(wrap(t.h + s));
  std::sort(hs.begin(), hs.end());
  hs.erase(std::unique(hs.begin(), hs.end(), [&](double a, double b) { return b - a <= tol; }), hs.end());
  auto radius = [&](double s, double h) { return TurnRadius(turn, pitch, h - s); };
  std::vector<double> all = hs;
  for (size_t i = 0; i < hs.size(); ++i) {
    const double a = hs[i], b = i + 1 < hs.size() ? hs[i + 1] : hs[0] + pitch;
    for (size_t k = 0; k < every.size(); ++k)
      for (size_t l = k + 1; l < every.size(); ++l) {
        const double d0 = radius(every[k], a) - radius(every[l], a);
        const double d1 = radius(every[k], b) - radius(every[l], b);
        if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) all.push_back(wrap(a + (b - a) * d0 / (d0 - d1)));
      }
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end(), [&](double a, double b) { return b - a <= tol; }), all.end());
  std::vector<TurnPoint> out;
  for (double h : all) {
    double r = 0;
    for (double s : shifts) r = std::max(r, radius(s, h));
    // Radii that tie within rounding are taken from the first of `every` that ties: where
    // two copies cross, a turn without one of them then has the same doubles there.
    for (double s : every) {
      const double q = radius(s, h);
      if (std::abs(r - q) <= tol) {
        r = q;
        break;
      }
    }
    out.push_back({h, r});
  }
  return out;
}

// The screw as one mesh: the turn swept over every helix step, the last point of each turn
// joined to the first of the next (the root, for the ISO turn), cut at z = lo and z = hi
// and closed by flat caps. For the ISO turn this is the union of the swept profile and the
// core cylinder clipped to the screw's length, without the two booleans and the slivers
// where their coincident faces meet. Between two neighbouring angles every face rises by
// pitch / n, so the surface meets each horizontal ray from the axis once and both cuts are
// star-shaped around it. Step i of the helix starts at start + (first + i) * pitch / n on
// ray first + i, so screws of one thread cut at other heights share their points bit for
// bit. Needs a run-out of at least one pitch below lo; empty when the mesh does not close.
Manifold DirectScrew(const std::vector<TurnPoint>& turn, double pitch, double start, long long first,
                     long long steps, int n, double lo, double hi, double snapWithin = 1e-9) {
  const int m = static_cast<int>(turn.size());
  std::vector<kernel::vec3> verts;
  std::vector<std::array<uint64_t, 3>> tris;
  auto snap = [&](double z) {
    // Points within a nanometre of a cut lie in it, so no sliver is left above or below.
    if (std::abs(z - lo) < snapWithin) return lo;
    if (std::abs(z - hi) < snapWithin) return hi;
    return z;
  };
  auto ray = [&](long long i, double r, double z) {
    const int a = static_cast<int>((((first + i) % n) + n) % n);
    const double deg = 360.0 * a / n;
    return kernel::vec3{r * kernel::cosd(deg), r * kernel::sind(deg), snap(z)};
  };
  auto height = [&](long long i) { return start + static_cast<double>(first + i) * pitch / n; };
  // Layer i >= 0 holds the turn's points at m * i + j; below the first layer, one turn of
  // last points closes the surface under the first turn: index base + (i + n) for i in
  // -n .. -1.
  for (long long i = 0; i <= steps; ++i) {
    const double z = height(i);
    for (const TurnPoint& t : turn) verts.push_back(ray(i, t.r, z + t.h));
  }
  const uint64_t below = verts.size();
  for (long long i = -n; i < 0; ++i) verts.push_back(ray(i, turn.back().r, height(i) + turn.back().h));
  auto at = [&](long long i, int j) {  // j = 0 .. m - 1
    if (i < 0) return below + static_cast<uint64_t>(i + n);  // only the last point exists there
    return static_cast<uint64_t>(m * i + j);
  };
  for (long long i = 0; i < steps; ++i)
    for (int j = 0; j + 1 < m; ++j) {
      tris.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      tris.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
    }
  for (long long i = -n; i + n < steps; ++i) {
    tris.push_back({at(i, m - 1), at(i + n + 1, 0), at(i + n, 0)});
    tris.push_back({at(i, m - 1), at(i + 1, m - 1), at(i + n + 1, 0)});
  }

  // Keeps the part of every triangle between z = lo and z = hi. Every point made is where an
  // edge of the swept surface crosses a cut, computed from that edge's ends alone: shared by
  // both triangles of the edge, and the same doubles in any screw of this helix cut there.
  {
    std::map<std::tuple<uint64_t, uint64_t, int>, uint64_t> made;
    auto cross = [&](uint64_t u, uint64_t v, int plane) {
      const std::tuple<uint64_t, uint64_t, int> key{std::min(u, v), std::max(u, v), plane};
      auto it = made.find(key);
      if (it == made.end()) {
        const double c = plane == 0 ? lo : hi;
        const kernel::vec3 p = verts[std::get<0>(key)], q = verts[std::get<1>(key)];
        const double s = (c - p.z) / (q.z - p.z);
        verts.push_back({p.x + s * (q.x - p.x), p.y + s * (q.y - p.y), c});
        it = made.emplace(key, verts.size() - 1).first;
      }
      return it->second;
    };
    auto crosses = [](double a, double b, double c) { return (a < c && b > c) || (a > c && b < c); };
    std::vector<std::array<uint64_t, 3>> kept;
    kept.reserve(tris.size());
    for (const auto& t : tris) {
      bool aboveLo = false, belowHi = false, outside = false;
      for (uint64_t v : t) {
        const double z = verts[v].z;
        aboveLo |= z > lo;
        belowHi |= z < hi;
        outside |= z < lo || z > hi;
      }
      if (!aboveLo || !belowHi) continue;
      if (!outside) {
        kept.push_back(t);
        continue;
      }
      std::vector<uint64_t> poly;
      for (int k = 0; k < 3; ++k) {
        const uint64_t u = t[k], v = t[(k + 1) % 3];
        const double zu = verts[u].z, zv = verts[v].z;
        if (zu >= lo && zu <= hi) poly.push_back(u);
        const bool rising = zu < zv;
        for (int plane : {rising ? 0 : 1, rising ? 1 : 0})
          if (crosses(zu, zv, plane == 0 ? lo : hi)) poly.push_back(cross(u, v, plane));
      }
      for (size_t k = 1; k + 1 < poly.size(); ++k) kept.push_back({poly[0], poly[k], poly[k + 1]});
    }
    tris.swap(kept);
  }

  // Caps: every edge of the cut rims, closed by a fan from the axis.
  std::map<std::pair<uint64_t, uint64_t>, int> directed;
  for (const auto& t : tris)
    for (int k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
  verts.push_back({0, 0, lo});
  const uint64_t bottomCentre = verts.size() - 1;
  verts.push_back({0, 0, hi});
  const uint64_t topCentre = verts.size() - 1;
  std::vector<std::array<uint64_t, 3>> caps;
  for (const auto& [edge, count] : directed) {
    if (directed.count({edge.second, edge.first})) continue;
    const double z0 = verts[edge.first].z, z1 = verts[edge.second].z;
    if (z0 == lo && z1 == lo) caps.push_back({bottomCentre, edge.second, edge.first});
    else if (z0 == hi && z1 == hi) caps.push_back({topCentre, edge.second, edge.first});
    else return Manifold();  // an open edge off the cuts: not closed
  }
  tris.insert(tris.end(), caps.begin(), caps.end());

  kernel::MeshGL64 mesh;
  mesh.numProp = 3;
  std::vector<int64_t> index(verts.size(), -1);
  for (auto& t : tris)
    for (uint64_t& v : t) {
      if (index[v] < 0) {
        index[v] = static_cast<int64_t>(mesh.vertProperties.size() / 3);
        mesh.vertProperties.insert(mesh.vertProperties.end(), {verts[v].x, verts[v].y, verts[v].z});
      }
      mesh.triVerts.push_back(static_cast<uint64_t>(index[v]));
    }
  Manifold screw(mesh);
  if (screw.GetStatus() != kernel::Status::NoError) return Manifold();
  return screw;
}

// Plates often hold many holes of one size: their screws differ only by place, so each
// size is built once. Solids are immutable, so a cached one is safe to hand out.
Manifold CachedScrew(double diameter, double length, double pitch, int segments) {
  using Key = std::tuple<double, double, double, int>;
  thread_local std::map<Key, Manifold> cache;
  const Key key{diameter, length, pitch, segments < 8 ? 64 : segments};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  if (cache.size() >= 32) cache.clear();
  Manifold screw = MetricScrew(diameter, length, pitch, segments);
  cache.emplace(key, screw);
  return screw;
}

}  // namespace

bool StandardThreadSize(const std::string& standard, ThreadSize* size) {
  for (const Standard& s : kStandards) {
    if (standard != s.name) continue;
    size->diameter = s.diameter;
    size->pitch = s.pitch;
    return true;
  }
  return false;
}

Manifold MetricScrew(double diameter, double length, double pitch, int segments) {
  if (!(diameter > 0) || !(length > 0) || !(pitch > 0)) return Manifold();
  if (!std::isfinite(diameter) || !std::isfinite(length) || !std::isfinite(pitch))
    return Manifold();
  const int n = segments < 8 ? 64 : segments;
  const double minor = diameter - kMinorDiameterFactor * pitch;
  if (minor <= 0) return Manifold::Cylinder(length, diameter / 2, diameter / 2, n);

  const double r1 = minor / 2;
  // The mesh needs a run-out of at least one pitch; above 5 mm it is one pitch (clamped to
  // 5 mm, pitches from 20/3 mm on would leave part of the first turn unthreaded).
  const double runOut = pitch > 5 ? pitch : std::clamp(pitch, 1.0, 5.0);
  const double total = length + 3 * runOut;
  const double steps = std::ceil(total / pitch * n);
  // Beyond the bound the crests are far finer than any print: the core is what remains.
  if (!(steps <= kMaxThreadLayers)) return Manifold::Cylinder(length, r1, r1, n);

  const Manifold screw = DirectScrew(IsoTurn(diameter / 2, r1, pitch), pitch, -runOut, 0,
                                     static_cast<long long>(steps), n, 0, length);
  // A mesh that does not close leaves the core.
  return screw.IsEmpty() ? Manifold::Cylinder(length, r1, r1, n) : screw;
}

constexpr size_t kMaxTurnedCopies = 64;

bool TurnedScrewCopies(double diameter, double length, double pitch, int segments,
                       const std::vector<ScrewCopy>& copies, Manifold* out) {
  if (!(diameter > 0) || !(length > 0) || !(pitch > 0) || copies.empty()) return false;
  if (!std::isfinite(diameter) || !std::isfinite(length) || !std::isfinite(pitch)) return false;
  const int n = segments < 8 ? 64 : segments;
  const double minor = diameter - kMinorDiameterFactor * pitch;
  // A plain cylinder turned is not itself between its corners: the booleans unite those.
  if (minor <= 0) return false;
  const double runOut = pitch > 5 ? pitch : std::clamp(pitch, 1.0, 5.0);
  // The outermost turn is found pair by pair, so a ring of very many copies is left to the
  // booleans.
  if (copies.size() > kMaxTurnedCopies) return false;
  // Turned by a degrees, the thread is itself moved down by a / 360 pitches; raised by h it
  // is moved up by h, and so are its ends. Between two heights where a copy starts or ends
  // the same copies overlap: each such slab is one screw mesh of their outermost turn, and
  // the slabs, stacked, meet only in their caps.
  std::vector<double> ends;
  for (const ScrewCopy& c : copies) {
    if (!std::isfinite(c.turn) || !std::isfinite(c.rise)) return false;
    ends.push_back(c.rise);
    ends.push_back(c.rise + length);
  }
  const double tol = 1e-9 * std::max(1.0, length);
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end(), [&](double a, double b) { return b - a <= tol; }), ends.end());
  // A slab much thinner than the thread's flanks would be a sliver: left to the booleans.
  for (size_t k = 0; k + 1 < ends.size(); ++k)
    if (ends[k + 1] - ends[k] < 1e-3 * pitch) return false;
  // Every slab is cut from one helix, started a run-out below the lowest copy, so where
  // slabs meet their rims share the points of the copies they share.
  const double start = ends.front() - runOut;
  std::vector<double> every;
  for (const ScrewCopy& c : copies) every.push_back(c.rise - start - runOut - c.turn / 360.0 * pitch);
  std::vector<Manifold> slabs;
  for (size_t k = 0; k + 1 < ends.size(); ++k) {
    const double lo = ends[k], hi = ends[k + 1];
    std::vector<double> shifts;
    for (size_t i = 0; i < copies.size(); ++i)
      if (copies[i].rise <= lo + tol && copies[i].rise + length >= hi - tol) shifts.push_back(every[i]);
    if (shifts.empty()) continue;
    const double first = std::floor((lo - start - runOut) / pitch * n);
    const double steps = std::ceil((hi - lo + 3 * runOut) / pitch * n);
    if (!(steps <= kMaxThreadLayers) || !(first <= kMaxThreadLayers)) return false;
    const std::vector<TurnPoint> turn = UnitedTurn(IsoTurn(diameter / 2, minor / 2, pitch), pitch, shifts, every);
    const Manifold slab = DirectScrew(turn, pitch, start, static_cast<long long>(first),
                                      static_cast<long long>(steps), n, lo, hi);
    if (slab.IsEmpty()) return false;
    slabs.push_back(slab);
  }
  if (slabs.empty()) return false;
  // The slabs meet only in their caps, whose rims share their points: the booleans unite
  // such a stack without corefining it.
  *out = UniteSolids(slabs);
  return true;
}

ThreadCut ThreadCutterParts(const json& thread, double cutLength, double referenceZ,
                            double chamfer, int direction, int segments) {
  ThreadSize t{5, 0.8};
  const json& size = Jobj(thread, "size");
  if (size.is_object()) {
    t.diameter = Jd(Jobj(size, "diameter"), 5);
    t.pitch = Jd(Jobj(size, "screw"), 0.8);
    ApplyStandard(size, &t);
  }
  if (!(cutLength > 0) || !(t.diameter > 0) || !(t.pitch > 0)) return {};
  const double c = std::min(cutLength, chamfer);
  const double z0 = direction < 0 ? referenceZ - cutLength : referenceZ;
  const json& move = Jobj(thread, "move");
  const double x = Jd(Jobj(move, "x"), 0), y = Jd(Jobj(move, "y"), 0);

  ThreadCut cut;
  cut.screwOnAxis =
      CachedScrew(t.diameter, cutLength + 0.02, t.pitch, segments).Translate({0, 0, z0 - 0.01});
  cut.screw = cut.screwOnAxis.Translate({x, y, 0});
  const double r = t.diameter / 2;
  if (c > 0) {
    cut.countersinkOnAxis =
        direction < 0 ? Manifold::Cylinder(c, r, r + c, segments).Translate({0, 0, referenceZ - c})
                      : Manifold::Cylinder(c, r + c, r, segments).Translate({0, 0, referenceZ});
    cut.countersink = cut.countersinkOnAxis.Translate({x, y, 0});
  }
  cut.x = x;
  cut.y = y;
  cut.radius = r;
  cut.pitch = t.pitch;
  cut.chamfer = c > 0 ? c : 0;
  cut.mouth = referenceZ;
  cut.inner = direction < 0 ? referenceZ - cutLength : referenceZ + cutLength;
  cut.direction = direction < 0 ? -1 : 1;
  cut.screwSegments = segments < 8 ? 64 : segments;
  cut.sinkSegments = segments;
  return cut;
}

namespace {

// How far a hole's prism reaches past what the hole cuts.
double Clearance(double radius) { return std::max(0.01, 0.02 * radius); }

// The cutters subtracted side by side: first every countersink, then every screw. Unlike
// one cut after the other, the cost does not grow with the square of the number of holes.
Manifold CutByBooleans(const Manifold& solid, const std::vector<ThreadCut>& cuts) {
  std::vector<Manifold> sinks, screws;
  for (const ThreadCut& c : cuts) {
    if (!c.countersink.IsEmpty()) sinks.push_back(c.countersink);
    if (!c.screw.IsEmpty()) screws.push_back(c.screw);
  }
  Manifold result = solid;
  for (const std::vector<Manifold>* set : {&sinks, &screws}) {
    const Manifold all = UniteSolids(*set);
    if (!result.IsEmpty() && !all.IsEmpty()) result = result - all;
  }
  return result;
}

// The countersink carried on past the mouth by its own height, with its rim in the mouth's
// plane as the cone's wide end has it: the same cone inside the wall, but no face of it lies
// in the wall's face.
Manifold CountersinkPastTheMouth(const ThreadCut& c) {
  const int n = c.sinkSegments;
  const double r = c.radius, h = c.chamfer;
  const double radii[3] = {r, r + h, r + 2 * h};
  const double z[3] = {c.mouth + c.direction * h, c.mouth, c.mouth - c.direction * h};
  kernel::MeshGL64 mesh;
  for (int l = 0; l < 3; ++l)
    for (int i = 0; i < n; ++i) {
      const double deg = 360.0 * i / n;
      mesh.vertProperties.insert(mesh.vertProperties.end(), {radii[l] * kernel::cosd(deg), radii[l] * kernel::sind(deg), z[l]});
    }
  // Layers rise with l when cut down (direction -1 puts the narrow end lowest).
  const bool rising = c.direction < 0;
  const uint64_t N = static_cast<uint64_t>(n), lowest = rising ? 0 : 2 * N, highest = rising ? 2 * N : 0;
  auto tri = [&](uint64_t a, uint64_t b, uint64_t d) { mesh.triVerts.insert(mesh.triVerts.end(), {a, b, d}); };
  for (uint64_t i = 1; i + 1 < N; ++i) {
    tri(lowest, lowest + i + 1, lowest + i);
    tri(highest, highest + i, highest + i + 1);
  }
  for (uint64_t l = 0; l < 2; ++l)
    for (uint64_t i = 0; i < N; ++i) {
      const uint64_t j = (i + 1) % N;
      const uint64_t lo = (rising ? l : 2 - l) * N, hi = (rising ? l + 1 : 1 - l) * N;
      tri(lo + i, lo + j, hi + j);
      tri(lo + i, hi + j, hi + i);
    }
  return Manifold(mesh);
}

// One hole as a prism and its wall: the prism's outline on the axis, the part of the body it
// spans (lo .. hi, closed at one end or open at both) and the wall that stays of it.
struct WallShape {
  kernel::SimplePolygon rim;
  double lo = 0, hi = 0;
  int floor = 0;
};

// The prism of a hole whose mouth lies in the face z = top (cut down) or z = bottom (cut up),
// or false when the wall would not be a plain ring around the cut.
bool HolePrism(const ThreadCut& c, double bottom, double top, WallShape* w) {
  // The prism's outline turns with the screw, and must hold the countersink too.
  if (c.chamfer > 0 && c.sinkSegments != c.screwSegments) return false;
  const int n = c.screwSegments;
  // Clear of the crests, and of the countersink's wide rim, so the wall's rims are plain
  // rings in the solid's faces.
  const double r = (c.chamfer > 0 ? c.radius + c.chamfer : c.radius) + Clearance(c.radius);
  for (int i = 0; i < n; ++i) {
    const double deg = 360.0 * i / n;
    w->rim.push_back({r * kernel::cosd(deg), r * kernel::sind(deg)});
  }
  // Past the inner end the screw reaches 0.01 further; a floor too close to it would leave a
  // sliver, so such holes are cut by booleans.
  const double minFloor = 0.02;
  if (c.direction < 0) {
    if (c.mouth != top) return false;
    const double end = c.inner - 0.01;
    w->hi = top;
    if (end <= bottom) {
      w->lo = bottom;
    } else if (end - bottom >= minFloor) {
      w->lo = bottom + (end - bottom) / 2;
      w->floor = -1;
    } else {
      return false;
    }
  } else {
    if (c.mouth != bottom) return false;
    const double end = c.inner + 0.01;
    w->lo = bottom;
    if (end >= top) {
      w->hi = top;
    } else if (top - end >= minFloor) {
      w->hi = top - (top - end) / 2;
      w->floor = 1;
    } else {
      return false;
    }
  }
  return true;
}

// The threaded holes as walls in prism holes; false when a check fails.
bool SetThreadedWalls(const Manifold& solid, const std::vector<ThreadCut>& cuts, Manifold* out) {
  const kernel::Box box = solid.BoundingBox();
  const double bottom = box.min.z, top = box.max.z;
  const double size = std::max({1.0, box.max.x - box.min.x, box.max.y - box.min.y, top - bottom});
  using Key = std::tuple<double, double, double, double, double, int, int, double, double>;
  std::map<Key, Manifold> walls;  // holes of one shape share one wall
  std::vector<kernel::HoleWall> holes;
  for (const ThreadCut& c : cuts) {
    if (c.screwOnAxis.IsEmpty()) {
      if (!c.countersinkOnAxis.IsEmpty()) return false;
      continue;
    }
    WallShape shape;
    if (!HolePrism(c, bottom, top, &shape)) return false;
    kernel::HoleWall prism;
    for (const kernel::vec2& p : shape.rim) prism.rim.push_back({p.x + c.x, p.y + c.y});
    prism.lo = shape.lo, prism.hi = shape.hi;
    // A hole off the plate cuts nothing: its cutters lie within its prism.
    if (kernel::SideOfPrism(prism, solid, 1e-9 * size) == kernel::PrismSide::Outside) continue;
    const Key key{c.radius, c.pitch, c.chamfer, c.mouth, c.inner, c.direction, c.screwSegments,
                  shape.lo, shape.hi};
    auto it = walls.find(key);
    if (it == walls.end()) {
      Manifold wall = kernel::ConvexPrism(shape.rim, shape.lo, shape.hi);
      if (c.chamfer > 0) wall = wall - CountersinkPastTheMouth(c);
      wall = wall - c.screwOnAxis;
      if (wall.IsEmpty() || !(wall.Volume() > 0)) return false;
      it = walls.emplace(key, wall).first;
    }
    kernel::HoleWall hole;
    for (const kernel::vec2& p : shape.rim) hole.rim.push_back({p.x + c.x, p.y + c.y});
    hole.lo = shape.lo;
    hole.hi = shape.hi;
    hole.floor = shape.floor;
    hole.wall = it->second.Translate({c.x, c.y, 0});
    hole.cut = c.screw;
    holes.push_back(std::move(hole));
  }
  if (holes.empty()) {
    *out = solid;
    return true;
  }
  return kernel::SetWallsIntoHoles(solid, holes, 1e-9 * size, out);
}

}  // namespace

Manifold CutThreadedHoles(const Manifold& solid, const std::vector<ThreadCut>& cuts) {
  if (solid.IsEmpty()) return solid;
  Manifold fast;
  try {
    if (solid.NumProp() == 0 && !(Manifold::GetBooleanMode() == Manifold::BooleanMode::General) && SetThreadedWalls(solid, cuts, &fast)) return fast;
  } catch (const kernel::TimeLimitError&) {
    throw;
  } catch (const kernel::KernelError&) {
    // A wall the kernel could not cut: the booleans below say what is wrong, if anything.
  }
  return CutByBooleans(solid, cuts);
}

Manifold ThreadCutter(const json& thread, double cutLength, double referenceZ, double chamfer,
                      int direction, int segments) {
  const ThreadCut cut =
      ThreadCutterParts(thread, cutLength, referenceZ, chamfer, direction, segments);
  if (cut.screw.IsEmpty() || cut.countersink.IsEmpty())
    return cut.screw.IsEmpty() ? cut.countersink : cut.screw;
  return cut.screw + cut.countersink;
}

ThreadSize ThreadSolidSize(const json& thread, double* length) {
  const json& size = Jobj(thread, "size");
  ThreadSize t{10, 1};
  *length = 20;
  if (size.is_number()) {
    // A plain number stands for the diameter, the length and the pitch at once.
    t.diameter = t.pitch = *length = Jd(size, 0);
  } else {
    t.diameter = Jd(Jobj(size, "diameter"), 10);
    t.pitch = Jd(Jobj(size, "screw"), 1);
    *length = Jd(Jobj(size, "height"), 20);
    ApplyStandard(size, &t);
  }
  return t;
}

Manifold BuildThread(VexaPipeline& p, const json&, const json& obj, const std::string&,
                     const VexaPipeline::VisitSet*) {
  double length = 0;
  const ThreadSize t = ThreadSolidSize(obj, &length);
  return MetricScrew(t.diameter, length, t.pitch, p.segments);
}

}  // namespace vexamanifold
