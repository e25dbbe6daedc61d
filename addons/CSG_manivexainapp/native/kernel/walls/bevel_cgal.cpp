// Bevels from the straight skeleton: lifting every skeleton vertex to the time at which
// the offset front passes it gives the roof over the region whose faces rise at 45 degrees,
// one plane per edge. A bevel of size c is that roof cut at height c; growing a region is
// shrinking its complement, so an outward bevel is the roof of a far frame around it.
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Straight_skeleton_builder_2.h>
#include <CGAL/Surface_sweep_2_algorithms.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/bevel.h"
#include "walls/bevel_region.h"
#include "kernel/cross_section.h"
#include "kernel/float_mesh.h"
#include "kernel/loop_caps.h"
#include "outlines/outline_grid.h"
#include "outlines/triangulate.h"
#include "solids/mesh_data.h"

namespace kernel {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Polygon2 = CGAL::Polygon_2<K>;
using Skeleton = CGAL::Straight_skeleton_2<K>;

constexpr const char* kSkeletonStep = "straight skeleton of a chamfer";

// Stops a running skeleton at the request's deadline. The builder catches what its steps
// throw and hands back no skeleton, so the stop is kept here and raised again after it.
struct DeadlineVisitor : CGAL::Dummy_straight_skeleton_builder_2_visitor<Skeleton> {
  using Vertex = Skeleton::Vertex_const_handle;
  mutable std::string stopped;
  mutable unsigned calls = 0;
  void Check() const {
    if (++calls % 64 != 0 || !stopped.empty()) return;
    try {
      CheckTimeLimit(kSkeletonStep);
    } catch (const TimeLimitError& e) {
      stopped = e.what();
      throw;
    }
  }
  void on_edge_event_created(const Vertex&, const Vertex&) const { Check(); }
  void on_split_event_created(const Vertex&) const { Check(); }
  void on_pseudo_split_event_created(const Vertex&, const Vertex&) const { Check(); }
  void on_edge_event_processed(const Vertex&, const Vertex&, const Vertex&) const { Check(); }
  void on_split_event_processed(const Vertex&, const Vertex&, const Vertex&) const { Check(); }
  void on_pseudo_split_event_processed(const Vertex&, const Vertex&, const Vertex&, const Vertex&) const {
    Check();
  }
  void on_vertex_processed(const Vertex&) const { Check(); }
};

Polygon2 ToCgal(const SimplePolygon& c) {
  Polygon2 p;
  for (const vec2& v : c) p.push_back(K::Point_2(v.x, v.y));
  return p;
}

// The skeleton inside an outer contour and its holes.
boost::shared_ptr<Skeleton> InteriorSkeleton(const Polygons& group) {
  using Builder = CGAL::Straight_skeleton_builder_2<CGAL::Straight_skeleton_builder_traits_2<K>,
                                                    Skeleton, DeadlineVisitor>;
  CheckTimeLimit(kSkeletonStep);
  DeadlineVisitor visitor;
  Builder builder(boost::none, CGAL::Straight_skeleton_builder_traits_2<K>(), visitor);
  for (const SimplePolygon& c : group) {
    const Polygon2 contour = ToCgal(c);
    builder.enter_contour(contour.vertices_begin(), contour.vertices_end());
  }
  auto ss = builder.construct_skeleton();
  if (!visitor.stopped.empty()) throw TimeLimitError(visitor.stopped);
  return ss;
}

// The loop without a point repeated where it stands again next, around the end too.
template <class T, class At>
std::vector<T> WithoutRepeats(const std::vector<T>& loop, At at) {
  std::vector<T> out;
  for (const T& q : loop)
    if (out.empty() || !(at(q) == at(out.back()))) out.push_back(q);
  while (out.size() > 1 && at(out.front()) == at(out.back())) out.pop_back();
  return out;
}

// Contours without repeated consecutive points, and without those left with fewer than 3.
Polygons Clean(const Polygons& region) {
  Polygons out;
  for (const SimplePolygon& c : region) {
    SimplePolygon d = WithoutRepeats(c, [](const vec2& p) { return p; });
    if (d.size() >= 3 && SignedArea(d) != 0) out.push_back(std::move(d));
  }
  return out;
}

// Counter-clockwise contours are outer boundaries; each clockwise one is a hole of the
// smallest outer boundary around it. Each group: an outer boundary, then its holes.
std::vector<Polygons> Components(const Polygons& contours) {
  std::vector<size_t> outers;
  for (size_t i = 0; i < contours.size(); ++i)
    if (SignedArea(contours[i]) > 0) outers.push_back(i);
  std::sort(outers.begin(), outers.end(),
            [&](size_t a, size_t b) { return SignedArea(contours[a]) < SignedArea(contours[b]); });
  std::vector<Polygons> out;
  std::vector<Polygon2> outerPolys;
  for (size_t i : outers) {
    outerPolys.push_back(ToCgal(contours[i]));
    out.push_back({contours[i]});
  }
  for (const SimplePolygon& c : contours) {
    if (SignedArea(c) > 0) continue;
    bool placed = false;
    for (size_t k = 0; k < outerPolys.size() && !placed; ++k)
      for (const vec2& v : c) {
        const CGAL::Bounded_side side = outerPolys[k].bounded_side(K::Point_2(v.x, v.y));
        if (side == CGAL::ON_BOUNDARY) continue;
        if (side == CGAL::ON_BOUNDED_SIDE) {
          out[k].push_back(c);
          placed = true;
        }
        break;
      }
    if (!placed) throw KernelError("bevel: a hole of the outline lies outside it");
  }
  return out;
}

// A roof point: position and the time the front passes it, with the skeleton vertex it
// came from (or none for a point made by the cut) so that the cut of an edge shared by
// two triangles is computed the same way in both.
struct RoofPoint {
  vec2 p;
  double t;
  size_t id;
};
constexpr size_t kCutPoint = SIZE_MAX;

// The roof of a region cut at height `size`: triangles that face up (z = time), and the
// loops where the cut meets it, counter-clockwise around the part higher than the cut.
struct Roof {
  std::vector<std::array<vec3, 3>> tris;
  Polygons loops;
};

struct PointLess {
  bool operator()(const vec2& a, const vec2& b) const {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  }
};

class RoofBuilder {
 public:
  explicit RoofBuilder(double size) : size_(size) {}

  // Adds the faces of an outer contour with its holes, except those of edges with an end in
  // `skip`.
  void Add(const Polygons& group, const std::vector<vec2>& skip) {
    auto ss = InteriorSkeleton(group);
    if (!ss) throw KernelError("bevel: no straight skeleton for the outline");
    size_t faces = 0;
    for (auto f = ss->faces_begin(); f != ss->faces_end(); ++f) {
      if (++faces % 256 == 0) CheckTimeLimit(kSkeletonStep);
      auto h0 = f->halfedge(), h = h0;
      std::vector<RoofPoint> face;
      bool skipped = false;
      do {
        const auto v = h->vertex();
        const vec2 p{v->point().x(), v->point().y()};
        if (!h->is_bisector())
          for (const vec2& s : skip) skipped = skipped || (s.x == p.x && s.y == p.y);
        face.push_back({p, v->is_contour() ? 0.0 : v->time(), static_cast<size_t>(v->id()) + base_});
        h = h->next();
      } while (h != h0);
      maxId_ = std::max(maxId_, base_ + ss->size_of_vertices());
      if (!skipped) Face(face);
    }
    base_ = maxId_ + 1;
  }

  Roof Finish() {
    Roof r;
    r.tris = std::move(tris_);
    std::map<vec2, std::vector<vec2>, PointLess> next;
    for (const auto& [a, b] : cuts_) {
      std::vector<vec2>& ways = next[a];
      if (!ways.empty()) throw KernelError("bevel: the cut of the roof touches itself");
      ways.push_back(b);
    }
    Polygons loops;
    if (!ChainLoops(std::move(next), &loops)) throw KernelError("bevel: the cut of the roof is not closed");
    for (SimplePolygon& loop : loops)
      if (loop.size() >= 3) r.loops.push_back(std::move(loop));
    return r;
  }

 private:
  // The part of one face below the bevel's height, as triangles. Cut first and then
  // triangulated where the face crosses the height once (the usual case): that leaves out the
  // crowd of skeleton points where many fronts meet, far above a small bevel. Otherwise
  // the whole face is triangulated and each triangle cut.
  void Face(const std::vector<RoofPoint>& face) {
    const std::vector<RoofPoint> pts = WithoutRepeats(face, PointOf);
    if (pts.size() < 3) return;
    if (CutFace(pts)) return;
    const std::vector<std::array<uint32_t, 3>> tris = TriangulateLoops({Points(pts)});
    if (tris.empty()) throw KernelError("bevel: a face of the straight skeleton cannot be triangulated");
    for (const auto& t : tris) Cut({pts[t[0]], pts[t[1]], pts[t[2]]});
  }

  // The face cut at the bevel's height in one piece; false when it crosses the height more
  // than once or the piece cannot be triangulated.
  bool CutFace(const std::vector<RoofPoint>& pts) {
    std::vector<vec2> exits, entries;
    const std::vector<RoofPoint> kept = Below(pts, &exits, &entries);
    if (exits.size() > 1) return false;
    const std::vector<RoofPoint> piece = WithoutRepeats(kept, PointOf);
    if (piece.size() >= 3) {
      const std::vector<std::array<uint32_t, 3>> tris = TriangulateLoops({Points(piece)});
      if (tris.empty()) return false;
      for (const auto& t : tris) tris_.push_back({Lift(piece[t[0]]), Lift(piece[t[1]]), Lift(piece[t[2]])});
    }
    AddCut(exits, entries);
    return true;
  }

  // The corners of a face at or below the bevel's height, in order, with the points where
  // its edges cross the height: where its boundary goes above (exits) and comes back under
  // it (entries).
  std::vector<RoofPoint> Below(const std::vector<RoofPoint>& pts, std::vector<vec2>* exits, std::vector<vec2>* entries) {
    auto above = [&](const RoofPoint& q) { return q.t > size_; };
    std::vector<RoofPoint> kept;
    for (size_t i = 0; i < pts.size(); ++i) {
      const RoofPoint& a = pts[i];
      const RoofPoint& b = pts[(i + 1) % pts.size()];
      if (!above(a)) kept.push_back(a);
      if (above(a) != above(b)) {
        const vec2 c = Crossing(a, b);
        kept.push_back({c, size_, kCutPoint});
        (above(b) ? exits : entries)->push_back(c);
      }
    }
    return kept;
  }

  // The kept part runs exit -> entry along the cut; the part above runs it the other way.
  void AddCut(const std::vector<vec2>& exits, const std::vector<vec2>& entries) {
    if (exits.size() == 1 && (entries[0].x != exits[0].x || entries[0].y != exits[0].y))
      cuts_.emplace_back(entries[0], exits[0]);
  }

  static vec2 PointOf(const RoofPoint& q) { return q.p; }

  static SimplePolygon Points(const std::vector<RoofPoint>& pts) {
    SimplePolygon out;
    for (const RoofPoint& q : pts) out.push_back(q.p);
    return out;
  }

  // Where the edge u-w meets the bevel's height, the same whichever face asks. A corner
  // exactly at the height is that corner itself, as the faces that keep it have it. Where
  // many fronts meet, skeleton points lie on each other's edges and a face's triangles may
  // cut a piece of an edge instead of the edge: such crossings differ in the last bits, and
  // are joined to the first one met within kJoin.
  vec2 Crossing(const RoofPoint& u, const RoofPoint& w) {
    if (u.t == size_) return u.p;
    if (w.t == size_) return w.p;
    const RoofPoint& a = u.id < w.id ? u : w;
    const RoofPoint& b = u.id < w.id ? w : u;
    const double s = (size_ - a.t) / (b.t - a.t);
    return Join({a.p.x + s * (b.p.x - a.p.x), a.p.y + s * (b.p.y - a.p.y)});
  }

  vec2 Join(vec2 p) {
    constexpr double kJoin = 1e-9;
    const int64_t cx = static_cast<int64_t>(std::floor(p.x / kJoin));
    const int64_t cy = static_cast<int64_t>(std::floor(p.y / kJoin));
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy) {
        auto it = joined_.find({cx + dx, cy + dy});
        if (it == joined_.end()) continue;
        for (const vec2& q : it->second)
          if (std::fabs(q.x - p.x) <= kJoin && std::fabs(q.y - p.y) <= kJoin) return q;
      }
    joined_[{cx, cy}].push_back(p);
    return p;
  }

  // A triangle crosses the height once at most: its part below is a fan.
  void Cut(const std::array<RoofPoint, 3>& t) {
    std::vector<vec2> exits, entries;
    const std::vector<RoofPoint> kept = Below({t[0], t[1], t[2]}, &exits, &entries);
    for (size_t i = 1; i + 1 < kept.size(); ++i) tris_.push_back({Lift(kept[0]), Lift(kept[i]), Lift(kept[i + 1])});
    AddCut(exits, entries);
  }

  vec3 Lift(const RoofPoint& q) const { return {q.p.x, q.p.y, q.t}; }

  double size_;
  size_t base_ = 0, maxId_ = 0;
  std::vector<std::array<vec3, 3>> tris_;
  std::vector<std::pair<vec2, vec2>> cuts_;
  std::map<std::pair<int64_t, int64_t>, std::vector<vec2>> joined_;
};

// The roof over contours, without the faces of edges with an end in `skip`.
Roof RoofOf(const Polygons& contours, double size, const std::vector<vec2>& skip = {}) {
  RoofBuilder b(size);
  for (const Polygons& group : Components(contours)) b.Add(group, skip);
  return b.Finish();
}

// The roof of a frame far around the region with the region cut out: its faces along the
// region's edges rise away from the region, so they bound the region grown by the time.
Roof OutwardRoof(const Polygons& region, double size) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const SimplePolygon& c : region)
    for (const vec2& v : c) {
      x0 = std::min(x0, v.x), y0 = std::min(y0, v.y);
      x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    }
  // Far enough that the frame's front never meets the region's within the bevel, even
  // past the mitred tips of sharp corners.
  const double m = 2 * std::hypot(x1 - x0, y1 - y0) + 1000 * size + 1;
  const std::vector<vec2> frame{{x0 - m, y0 - m}, {x1 + m, y0 - m}, {x1 + m, y1 + m}, {x0 - m, y1 + m}};
  Polygons contours{frame};
  for (const SimplePolygon& c : region) contours.emplace_back(c.rbegin(), c.rend());
  return RoofOf(contours, size, frame);
}

// Triangles with exactly shared corners, indexed and handed to the kernel's checks.
class MeshWriter {
 public:
  void Tri(vec3 a, vec3 b, vec3 c) {
    const uint64_t i = Index(a), j = Index(b), k = Index(c);
    if (i == j || j == k || k == i) return;
    mesh_.triVerts.insert(mesh_.triVerts.end(), {i, j, k});
  }
  void Tri(const std::array<vec3, 3>& t, bool reversed, double z) {
    const vec3 a{t[0].x, t[0].y, t[0].z + z}, b{t[1].x, t[1].y, t[1].z + z}, c{t[2].x, t[2].y, t[2].z + z};
    if (reversed) Tri(a, c, b);
    else Tri(a, b, c);
  }
  // A flat cap over loops at height z, facing up or down.
  void Cap(const Polygons& loops, double z, bool up) {
    if (loops.empty()) return;
    const std::vector<std::array<uint32_t, 3>> tris = TriangulateLoops(loops);
    if (tris.empty()) throw KernelError("bevel: a cap cannot be triangulated");
    std::vector<vec3> pts;
    for (const SimplePolygon& l : loops)
      for (const vec2& p : l) pts.push_back({p.x, p.y, z});
    for (const auto& t : tris) {
      if (up) Tri(pts[t[0]], pts[t[1]], pts[t[2]]);
      else Tri(pts[t[0]], pts[t[2]], pts[t[1]]);
    }
  }
  // Vertical walls along the contours, from z0 to z1.
  void Walls(const Polygons& contours, double z0, double z1) {
    if (!(z1 > z0)) return;
    for (const SimplePolygon& c : contours)
      for (size_t i = 0; i < c.size(); ++i) {
        const vec2 p = c[i], q = c[(i + 1) % c.size()];
        Tri({p.x, p.y, z0}, {q.x, q.y, z0}, {q.x, q.y, z1});
        Tri({p.x, p.y, z0}, {q.x, q.y, z1}, {p.x, p.y, z1});
      }
  }
  Manifold Finish() {
    mesh_.numProp = 3;
    if (mesh_.triVerts.empty()) return Manifold();
    Manifold m(mesh_);
    if (m.GetStatus() != Status::NoError) throw KernelError("bevel: its faces do not close");
    return m;
  }

 private:
  uint64_t Index(vec3 v) {
    const vec3 k{v.x == 0 ? 0 : v.x, v.y == 0 ? 0 : v.y, v.z == 0 ? 0 : v.z};  // -0 and 0 are one position
    auto [it, inserted] = index_.emplace(k, mesh_.vertProperties.size() / 3);
    if (inserted) mesh_.vertProperties.insert(mesh_.vertProperties.end(), {k.x, k.y, k.z});
    return it->second;
  }

  MeshGL64 mesh_;
  std::unordered_map<vec3, uint64_t, PositionHash> index_;
};

Polygons Reversed(const Polygons& loops) {
  Polygons out;
  for (const SimplePolygon& l : loops) out.emplace_back(l.rbegin(), l.rend());
  return out;
}

// The prism over the region whose top edge is bevelled by `size`, inwards (a chamfer) or
// outwards (a flare, its roof turned over).
Manifold BevelledPrism(const Polygons& region, double height, double size, bool outward) {
  const double base = height - size;
  const Roof roof = outward ? OutwardRoof(region, size) : RoofOf(region, size);
  MeshWriter w;
  w.Cap(region, 0, false);
  w.Walls(region, 0, base);
  for (const auto& t : roof.tris) w.Tri(t, outward, base);
  w.Cap(outward ? Reversed(roof.loops) : roof.loops, height, true);
  return w.Finish();
}

// The region shrunk by `steps` of the outline grid, its corners kept sharp: that opens
// every point where it is zero wide, so contours that touch there (at a shared corner, a
// corner on an edge, a bow-tie's crossing) come apart. A mitre cut off at a corner would
// grow into a bevel face of its own.
Polygons PartContours(const Polygons& region, double steps) {
  constexpr double kSharp = 1e4;
  return CrossSection(region).Offset(-steps / kOutlineGrid, CrossSection::JoinType::Miter, kSharp).ToPolygons();
}

}  // namespace

// Where the contours of a region touch, the straight skeleton has no defined answer (and
// CGAL's builder may crash or never finish), so they are checked and parted first. On the
// outline grid every coordinate is a whole number far below 2^53, so the check is exact.
bool ContoursApart(const Polygons& contours) {
  using EK = CGAL::Exact_predicates_exact_constructions_kernel;
  std::vector<std::pair<int64_t, int64_t>> corners;
  std::vector<EK::Segment_2> edges;
  for (const SimplePolygon& c : contours)
    for (size_t i = 0; i < c.size(); ++i) {
      CL::IntPoint a, b;
      if (!OnGrid(c[i], &a) || !OnGrid(c[(i + 1) % c.size()], &b) || a == b) return false;
      corners.emplace_back(a.X, a.Y);
      edges.emplace_back(EK::Point_2(double(a.X), double(a.Y)), EK::Point_2(double(b.X), double(b.Y)));
    }
  // A corner held twice joins edges that are not neighbours; the sweep finds every other
  // meeting: a corner on an edge, edges that cross or overlap (neighbours folding back).
  std::sort(corners.begin(), corners.end());
  if (std::adjacent_find(corners.begin(), corners.end()) != corners.end()) return false;
  CheckTimeLimit("check of a chamfer outline");
  CGAL::Arr_segment_traits_2<EK> traits;
  return !CGAL::do_curves_intersect(edges.begin(), edges.end(), traits);
}


// Builds on the region as it is or, where its contours touch, on the region parted there
// by ten, a hundred, then a thousand grid steps (far below what a printer shows; more where
// ten are less than four float steps) until the skeleton's faces come out clean. Nothing
// without a region or with a height or size that is not a positive number.
template <typename Build>
Manifold OnSkeletonRegion(const Polygons& polys, double height, double size, Build build) {
  const Polygons region = Clean(polys);
  if (region.empty() || !(height > 0 && size > 0 && std::isfinite(height) && std::isfinite(size))) return Manifold();
  if (ContoursApart(region)) return build(region);
  std::string failed = "bevel: contours of the outline touch and cannot be parted";
  // At least a few float steps at the region's coordinates, so the float reply keeps the
  // parting.
  double far = 0;
  for (const auto& contour : region)
    for (const vec2& p : contour) far = std::max({far, std::fabs(p.x), std::fabs(p.y)});
  const double least = std::max(10.0, std::ceil(4 * FloatStep(far) * kOutlineGrid));
  for (const double steps : {least, 10 * least, 100 * least}) {
    const Polygons parted = Clean(PartContours(region, steps));
    if (parted.empty()) break;
    if (!ContoursApart(parted)) continue;
    try {
      return build(parted);
    } catch (const TimeLimitError&) {
      throw;
    } catch (const KernelError& e) {
      failed = e.what();
    }
  }
  throw KernelError(failed);
}

Manifold ChamferedPrism(const Polygons& polys, double height, double size) {
  return OnSkeletonRegion(polys, height, size, [&, size = std::min(size, height)](const Polygons& region) {
    return BevelledPrism(region, height, size, false);
  });
}

// Grown regions of separate parts may overlap: each part is built on its own (a frame
// around all of them would make one skeleton of every contour, which costs the square of
// their points) and the parts are united.
template <typename Build>
Manifold EachPart(const Polygons& region, Build build) {
  std::vector<Manifold> parts;
  for (const Polygons& part : Components(region)) parts.push_back(build(part));
  if (parts.size() == 1) return parts.front();
  return Manifold::BatchBoolean(parts, OpType::Add);
}

Manifold FlaredPrism(const Polygons& polys, double height, double size) {
  return OnSkeletonRegion(polys, height, size, [&, size = std::min(size, height)](const Polygons& region) {
    return EachPart(region, [&](const Polygons& part) { return BevelledPrism(part, height, size, true); });
  });
}

Manifold BevelCollar(const Polygons& polys, double size) {
  return OnSkeletonRegion(polys, size, size, [&](const Polygons& region) {
    return EachPart(region, [&](const Polygons& part) {
      const Roof in = RoofOf(part, size), out = OutwardRoof(part, size);
      MeshWriter w;
      for (const auto& t : in.tris) w.Tri(t, true, 0);
      for (const auto& t : out.tris) w.Tri(t, true, 0);
      Polygons top = Reversed(out.loops);
      for (const SimplePolygon& l : Reversed(in.loops)) top.push_back(l);
      w.Cap(top, size, true);
      return w.Finish();
    });
  });
}

}  // namespace kernel
