// Decimation: CGAL's edge collapse with plane-quadric cost and placement (Garland and
// Heckbert; CGAL's own policies for it need Eigen, and its Lindstrom-Turk policies take
// three times as long as the whole reduction may), stopped at a vertex count, and a filter
// that refuses each collapse that would break one of three limits.
// The Hausdorff bound is kept the way a one-sided distance can be kept cheaply: every
// original vertex is a sample owned by one face; a collapse is allowed only when each
// sample of the faces it changes stays within the bound of one of the new faces, and the
// samples then move to the nearest face around the kept vertex.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair.h>
#include <CGAL/Surface_mesh_simplification/Edge_collapse_visitor_base.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>

#include "surface.h"

namespace SMS = CGAL::Surface_mesh_simplification;
namespace PMP = CGAL::Polygon_mesh_processing;

namespace meshfix {

namespace {

using Vector3 = Kernel::Vector_3;
using Face = Surface::Face_index;
using Vertex = Surface::Vertex_index;

// Collapses done of all passes, told to the caller about every 1 %.
struct CollapseCount {
  const std::function<void(double)>* report = nullptr;
  size_t total = 1;
  size_t done = 0;
  size_t next = 0;
  void Step() {
    if (++done < next || !report || !*report) return;
    next = done + std::max<size_t>(1, total / 100);
    (*report)(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
  }
};

double Quality(const Point3& a, const Point3& b, const Point3& c) {
  // 4 sqrt(3) area / (sum of squared edges): 1 for an equilateral triangle, 0 for a sliver.
  const Vector3 n = CGAL::cross_product(b - a, c - a);
  const double sum = (b - a).squared_length() + (c - b).squared_length() + (a - c).squared_length();
  if (sum <= 0) return 0;
  return 2.0 * std::sqrt(3.0) * std::sqrt(n.squared_length()) / sum;
}

// Squared distance from p to the triangle abc (closest point by regions).
double SquaredDistance(const Point3& p, const Point3& a, const Point3& b, const Point3& c) {
  const Vector3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab * ap, d2 = ac * ap;
  if (d1 <= 0 && d2 <= 0) return ap.squared_length();
  const Vector3 bp = p - b;
  const double d3 = ab * bp, d4 = ac * bp;
  if (d3 >= 0 && d4 <= d3) return bp.squared_length();
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    const double v = d1 / (d1 - d3);
    return (ap - v * ab).squared_length();
  }
  const Vector3 cp = p - c;
  const double d5 = ab * cp, d6 = ac * cp;
  if (d6 >= 0 && d5 <= d6) return cp.squared_length();
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    const double w = d2 / (d2 - d6);
    return (ap - w * ac).squared_length();
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return (bp - w * (c - b)).squared_length();
  }
  const double denom = 1.0 / (va + vb + vc);
  const double v = vb * denom, w = vc * denom;
  return (ap - v * ab - w * ac).squared_length();
}

// The sum of squared distances to a set of planes, as x'Ax + 2b'x + c (A symmetric).
struct Quadric {
  double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0, b0 = 0, b1 = 0, b2 = 0, c = 0;

  void AddPlane(const Vector3& n, const Point3& p, double weight) {
    const double d = -(n.x() * p.x() + n.y() * p.y() + n.z() * p.z());
    a00 += weight * n.x() * n.x(), a01 += weight * n.x() * n.y(), a02 += weight * n.x() * n.z();
    a11 += weight * n.y() * n.y(), a12 += weight * n.y() * n.z(), a22 += weight * n.z() * n.z();
    b0 += weight * n.x() * d, b1 += weight * n.y() * d, b2 += weight * n.z() * d;
    c += weight * d * d;
  }
  Quadric operator+(const Quadric& o) const {
    return {a00 + o.a00, a01 + o.a01, a02 + o.a02, a11 + o.a11, a12 + o.a12,
            a22 + o.a22, b0 + o.b0,   b1 + o.b1,   b2 + o.b2,   c + o.c};
  }
  double Error(const Point3& p) const {
    const double x = p.x(), y = p.y(), z = p.z();
    return x * (a00 * x + a01 * y + a02 * z) + y * (a01 * x + a11 * y + a12 * z) +
           z * (a02 * x + a12 * y + a22 * z) + 2 * (b0 * x + b1 * y + b2 * z) + c;
  }
  // The point of least error, drawn towards `near` where the planes leave it free (flat
  // or ridge regions), so that the placement never runs off along a degenerate direction.
  Point3 Minimum(const Point3& near) const {
    const double lambda = 1e-3 * (a00 + a11 + a22) / 3 + 1e-300;
    const double m00 = a00 + lambda, m11 = a11 + lambda, m22 = a22 + lambda;
    const double r0 = -b0 + lambda * near.x(), r1 = -b1 + lambda * near.y(), r2 = -b2 + lambda * near.z();
    const double c00 = m11 * m22 - a12 * a12, c01 = a02 * a12 - a01 * m22, c02 = a01 * a12 - a02 * m11;
    const double det = m00 * c00 + a01 * c01 + a02 * c02;
    if (!(std::abs(det) > 0) || !std::isfinite(det)) return near;
    const double c11 = m00 * m22 - a02 * a02, c12 = a01 * a02 - m00 * a12, c22 = m00 * m11 - a01 * a01;
    const Point3 x((c00 * r0 + c01 * r1 + c02 * r2) / det, (c01 * r0 + c11 * r1 + c12 * r2) / det,
                   (c02 * r0 + c12 * r1 + c22 * r2) / det);
    if (!std::isfinite(x.x()) || !std::isfinite(x.y()) || !std::isfinite(x.z())) return near;
    return x;
  }
};

struct Tracker {
  Surface* surface = nullptr;
  Surface::Property_map<Vertex, Quadric> quadric;
  Quadric merged;  // of the edge being collapsed
  // Vertices that keep their place (the borders of a piece); none when not pinning.
  Surface::Property_map<Vertex, bool> pinned;
  bool pinning = false;
  bool mergedPinned = false;
  std::vector<Point3>& samples;
  explicit Tracker(std::vector<Point3>& s) : samples(s) {}
  Surface::Property_map<Face, std::vector<uint32_t>> owned;
  size_t vertices = 0;
  CollapseCount* count = nullptr;
  // Between the filter's yes and the collapse: the samples to hand on.
  std::vector<uint32_t> pending;
  std::vector<Face> star;
  std::vector<std::array<Point3, 3>> newTriangles;
};

void CollectStar(Tracker* t, Vertex v) {
  const Surface& s = *t->surface;
  for (Face f : CGAL::faces_around_target(s.halfedge(v), s)) {
    if (f == Surface::null_face()) continue;
    if (std::find(t->star.begin(), t->star.end(), f) == t->star.end()) t->star.push_back(f);
  }
}

struct QuadricPlacement {
  template <typename Profile>
  boost::optional<Point3> operator()(const Profile& profile) const {
    if (t->pinning) {
      const bool p0 = t->pinned[profile.v0()], p1 = t->pinned[profile.v1()];
      if (p0 && p1) return boost::none;
      if (p0) return profile.p0();
      if (p1) return profile.p1();
    }
    const Quadric q = t->quadric[profile.v0()] + t->quadric[profile.v1()];
    return q.Minimum(CGAL::midpoint(profile.p0(), profile.p1()));
  }
  Tracker* t;
};

struct QuadricCost {
  template <typename Profile>
  boost::optional<double> operator()(const Profile& profile,
                                     const boost::optional<Point3>& placed) const {
    if (!placed) return boost::none;
    const Quadric q = t->quadric[profile.v0()] + t->quadric[profile.v1()];
    return std::max(0.0, q.Error(*placed));
  }
  Tracker* t;
};

// Each vertex starts with the planes of its faces, weighted by area, and, on a border, with
// a plane through each border edge upright to its face, so that borders keep their shape.
void InitQuadrics(Tracker* t) {
  Surface& s = *t->surface;
  for (Face f : s.faces()) {
    const auto h = s.halfedge(f);
    const Point3& a = s.point(s.source(h));
    const Point3& b = s.point(s.target(h));
    const Point3& c = s.point(s.target(s.next(h)));
    Vector3 n = CGAL::cross_product(b - a, c - a);
    const double len = std::sqrt(n.squared_length());
    if (!(len > 0)) continue;
    n = n / len;
    Quadric q;
    q.AddPlane(n, a, 0.5 * len);
    for (Vertex v : CGAL::vertices_around_face(h, s)) t->quadric[v] = t->quadric[v] + q;
    for (auto e : CGAL::halfedges_around_face(h, s)) {
      if (!s.is_border(s.opposite(e))) continue;
      const Point3& p = s.point(s.source(e));
      const Point3& r = s.point(s.target(e));
      Vector3 m = CGAL::cross_product(r - p, n);
      const double ml = std::sqrt(m.squared_length());
      if (!(ml > 0)) continue;
      Quadric border;
      border.AddPlane(m / ml, p, 100.0 * (r - p).squared_length());
      t->quadric[s.source(e)] = t->quadric[s.source(e)] + border;
      t->quadric[s.target(e)] = t->quadric[s.target(e)] + border;
    }
  }
}

class LimitFilter {
 public:
  LimitFilter(Tracker* t, const DecimateLimits& limits)
      : t_(t),
        minQuality_(limits.aspectRatio),
        minCos_(std::cos(std::min(180.0, std::max(0.0, limits.normalDeviation)) * M_PI / 180.0)),
        maxDistance2_(limits.hausdorffError * limits.hausdorffError),
        bounded_(limits.hausdorffError > 0) {}

  template <typename Profile>
  boost::optional<typename Profile::Point> operator()(
      const Profile& profile, boost::optional<typename Profile::Point> placed) const {
    if (!placed) return placed;
    const auto& vpm = profile.vertex_point_map();
    const Point3& q2 = *placed;
    const auto& triangles = profile.triangles();
    auto it = triangles.begin();
    if (profile.left_face_exists()) ++it;
    if (profile.right_face_exists()) ++it;
    t_->newTriangles.clear();
    for (; it != triangles.end(); ++it) {
      // The second corner of each triangle is the vertex that moves.
      const Point3& p = get(vpm, it->v0);
      const Point3& q = get(vpm, it->v1);
      const Point3& r = get(vpm, it->v2);
      const Vector3 before = CGAL::cross_product(p - q, r - q);
      const Vector3 after = CGAL::cross_product(p - q2, r - q2);
      const double dot = before * after;
      if (!(dot > 0)) return boost::none;
      if (dot * dot < minCos_ * std::abs(minCos_) * before.squared_length() * after.squared_length()) {
        return boost::none;
      }
      const double quality = Quality(p, q2, r);
      if (quality < minQuality_ && quality < Quality(p, q, r)) return boost::none;
      t_->newTriangles.push_back({p, q2, r});
    }
    t_->star.clear();
    t_->pending.clear();
    CollectStar(t_, profile.v0());
    CollectStar(t_, profile.v1());
    for (Face f : t_->star) {
      const auto& own = t_->owned[f];
      t_->pending.insert(t_->pending.end(), own.begin(), own.end());
    }
    if (bounded_) {
      for (uint32_t s : t_->pending) {
        const Point3& p = t_->samples[s];
        bool near = false;
        for (const auto& tri : t_->newTriangles) {
          if (SquaredDistance(p, tri[0], tri[1], tri[2]) <= maxDistance2_) {
            near = true;
            break;
          }
        }
        if (!near) return boost::none;
      }
    }
    return placed;
  }

 private:
  Tracker* t_;
  double minQuality_;
  double minCos_;
  double maxDistance2_;
  bool bounded_;
};

struct HandOnSamples : SMS::Edge_collapse_visitor_base<Surface> {
  explicit HandOnSamples(Tracker* t) : t_(t) {}

  template <typename Profile>
  void OnCollapsing(const Profile& profile, const boost::optional<Point3>&) {
    t_->merged = t_->quadric[profile.v0()] + t_->quadric[profile.v1()];
    if (t_->pinning) t_->mergedPinned = t_->pinned[profile.v0()] || t_->pinned[profile.v1()];
  }

  template <typename Profile>
  void OnCollapsed(const Profile&, Vertex kept) {
    --t_->vertices;
    if (t_->count) t_->count->Step();
    t_->quadric[kept] = t_->merged;
    if (t_->pinning) t_->pinned[kept] = t_->mergedPinned;
    for (Face f : t_->star) t_->owned[f].clear();
    const Surface& s = *t_->surface;
    std::vector<Face> around;
    for (Face f : CGAL::faces_around_target(s.halfedge(kept), s)) {
      if (f != Surface::null_face()) around.push_back(f);
    }
    if (around.empty()) return;
    for (uint32_t sample : t_->pending) {
      const Point3& p = t_->samples[sample];
      Face best = around.front();
      double bestDistance = INFINITY;
      for (Face f : around) {
        const auto h = s.halfedge(f);
        const double d = SquaredDistance(p, s.point(s.source(h)), s.point(s.target(h)),
                                         s.point(s.target(s.next(h))));
        if (d < bestDistance) {
          bestDistance = d;
          best = f;
        }
      }
      t_->owned[best].push_back(sample);
    }
  }

  Tracker* t_;
};

struct VertexCountReached {
  template <typename FT, typename Profile>
  bool operator()(const FT&, const Profile&, std::size_t, std::size_t) const {
    return t->vertices <= target;
  }
  const Tracker* t;
  size_t target;
};

// A surface for the edge collapse: directly when the faces already form one (true: face i
// of the list is face i of the surface), else after the soup has been made orientable
// (which splits non-manifold edges and vertices, and may reorder the faces).
bool BuildSurface(TriangleList* mesh, Surface* surface) {
  if (ToSurface(*mesh, surface)) {
    PMP::duplicate_non_manifold_vertices(*surface);  // adds vertices only
    return true;
  }
  // Fins would become pieces of their own that the collapse cannot join back.
  if (DropFacesBeyondTwoPerEdge(mesh) > 0 && ToSurface(*mesh, surface)) {
    PMP::duplicate_non_manifold_vertices(*surface);
    return true;
  }
  std::vector<std::array<double, 3>> points = mesh->points;
  std::vector<std::vector<std::size_t>> faces;
  faces.reserve(mesh->faces.size());
  for (const auto& f : mesh->faces) faces.push_back({f[0], f[1], f[2]});
  std::vector<Point3> cgalPoints;
  cgalPoints.reserve(points.size());
  for (const auto& p : points) cgalPoints.emplace_back(p[0], p[1], p[2]);
  PMP::orient_polygon_soup(cgalPoints, faces);
  surface->clear();
  PMP::polygon_soup_to_polygon_mesh(cgalPoints, faces, *surface);
  PMP::duplicate_non_manifold_vertices(*surface);
  surface->collect_garbage();
  return false;
}


// Samples of the original surface, owned by the faces of the current list, carried from
// one pass to the next. An empty byFace: the list's own vertices are the samples.
struct Samples {
  std::vector<Point3> points;
  std::vector<std::vector<uint32_t>> byFace;
};

// One pass of collapses down to `target` vertices; with pinBorders, border vertices keep
// their place (the seams between pieces).
void Collapse(TriangleList* mesh, size_t target, const DecimateLimits& limits, bool pinBorders,
              Samples* samples, CollapseCount* count) {
  Surface surface;
  const bool sameFaces = BuildSurface(mesh, &surface);
  if (surface.number_of_faces() == 0) throw std::runtime_error("mesh has no faces to decimate");

  Tracker tracker(samples->points);
  tracker.count = count;
  tracker.surface = &surface;
  tracker.vertices = surface.number_of_vertices();
  tracker.owned = surface.add_property_map<Face, std::vector<uint32_t>>("f:samples").first;
  if (limits.hausdorffError > 0) {
    if (sameFaces && samples->byFace.size() == mesh->faces.size()) {
      size_t i = 0;
      for (Face f : surface.faces()) tracker.owned[f] = std::move(samples->byFace[i++]);
    } else {
      for (Vertex v : surface.vertices()) {
        for (Face f : CGAL::faces_around_target(surface.halfedge(v), surface)) {
          if (f == Surface::null_face()) continue;
          tracker.owned[f].push_back(static_cast<uint32_t>(tracker.samples.size()));
          tracker.samples.push_back(surface.point(v));
          break;
        }
      }
    }
  }
  samples->byFace.clear();

  if (tracker.vertices > target) {
    tracker.quadric = surface.add_property_map<Vertex, Quadric>("v:quadric").first;
    InitQuadrics(&tracker);
    if (pinBorders) {
      tracker.pinning = true;
      tracker.pinned = surface.add_property_map<Vertex, bool>("v:pinned", false).first;
      for (Vertex v : surface.vertices()) tracker.pinned[v] = surface.is_border(v, false);
    }
    VertexCountReached stop{&tracker, target};
    SMS::edge_collapse(surface, stop,
                       CGAL::parameters::get_cost(QuadricCost{&tracker})
                           .get_placement(QuadricPlacement{&tracker})
                           .filter(LimitFilter(&tracker, limits))
                           .visitor(HandOnSamples(&tracker)));
  }
  surface.collect_garbage();
  FromSurface(surface, mesh);
  if (limits.hausdorffError > 0) {
    samples->byFace.reserve(mesh->faces.size());
    for (Face f : surface.faces()) samples->byFace.push_back(std::move(tracker.owned[f]));
  }
}

// Large meshes are first decimated piece by piece, each piece a run of faces in Morton
// order of their centres with its borders pinned: a piece's priority queue and mesh fit
// in the cache, which makes each collapse cheaper (1 M triangles to 100 k, natively:
// 12 to 15 s in one pass, about 9 s in pieces). The seams are left for the last pass over
// the whole mesh.
constexpr size_t kPieceFaces = 100000;

struct MortonOrder {
  std::array<double, 3> low{}, scale{};
  explicit MortonOrder(const TriangleList& mesh) {
    std::array<double, 3> high{};
    for (int k = 0; k < 3; ++k) low[k] = INFINITY, high[k] = -INFINITY;
    for (const auto& p : mesh.points) {
      for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
    }
    for (int k = 0; k < 3; ++k) scale[k] = high[k] > low[k] ? 1023.0 / (high[k] - low[k]) : 0.0;
  }
  static uint64_t Spread(uint64_t x) {
    x &= 0x3ff;
    x = (x | x << 16) & 0x30000ff;
    x = (x | x << 8) & 0x300f00f;
    x = (x | x << 4) & 0x30c30c3;
    x = (x | x << 2) & 0x9249249;
    return x;
  }
  uint64_t Code(const TriangleList& mesh, const std::array<uint32_t, 3>& f) const {
    uint64_t c = 0;
    for (int k = 0; k < 3; ++k) {
      const double centre = (mesh.points[f[0]][k] + mesh.points[f[1]][k] + mesh.points[f[2]][k]) / 3;
      c |= Spread(static_cast<uint64_t>((centre - low[k]) * scale[k])) << k;
    }
    return c;
  }
};

void CollapseInPieces(TriangleList* mesh, const DecimateLimits& limits, Samples* samples, CollapseCount* count) {
  const MortonOrder morton(*mesh);
  std::vector<std::pair<uint64_t, uint32_t>> order(mesh->faces.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = {morton.Code(*mesh, mesh->faces[i]), static_cast<uint32_t>(i)};
  std::sort(order.begin(), order.end());

  const size_t pieces = (order.size() + kPieceFaces - 1) / kPieceFaces;
  const double keep = static_cast<double>(limits.targetVertices) / static_cast<double>(mesh->points.size());
  // Vertices in more than one piece lie on seams: pinned in each, then merged.
  std::vector<uint32_t> lastPiece(mesh->points.size(), UINT32_MAX);
  std::vector<uint8_t> shared(mesh->points.size(), 0);
  for (size_t p = 0; p < pieces; ++p) {
    for (size_t i = order.size() * p / pieces; i < order.size() * (p + 1) / pieces; ++i) {
      for (uint32_t v : mesh->faces[order[i].second]) {
        if (lastPiece[v] != UINT32_MAX && lastPiece[v] != p) shared[v] = 1;
        lastPiece[v] = static_cast<uint32_t>(p);
      }
    }
  }
  TriangleList out;
  std::vector<std::vector<uint32_t>> outSamples;
  std::vector<uint32_t> local(mesh->points.size(), UINT32_MAX);
  for (size_t p = 0; p < pieces; ++p) {
    size_t seam = 0;
    TriangleList piece;
    const size_t from = order.size() * p / pieces, to = order.size() * (p + 1) / pieces;
    for (size_t i = from; i < to; ++i) {
      std::array<uint32_t, 3> f = mesh->faces[order[i].second];
      for (uint32_t& v : f) {
        if (local[v] == UINT32_MAX) {
          local[v] = static_cast<uint32_t>(piece.points.size());
          piece.points.push_back(mesh->points[v]);
          seam += shared[v];
        }
        v = local[v];
      }
      piece.faces.push_back(f);
    }
    for (size_t i = from; i < to; ++i) {
      for (uint32_t v : mesh->faces[order[i].second]) local[v] = UINT32_MAX;
    }
    // The piece's share of the target among its own vertices; its seam vertices stay.
    const size_t target = static_cast<size_t>(std::ceil(keep * (piece.points.size() - seam))) + seam;
    samples->byFace.clear();
    Collapse(&piece, target, limits, true, samples, count);
    const uint32_t base = static_cast<uint32_t>(out.points.size());
    out.points.insert(out.points.end(), piece.points.begin(), piece.points.end());
    for (auto f : piece.faces) out.faces.push_back({f[0] + base, f[1] + base, f[2] + base});
    for (auto& own : samples->byFace) outSamples.push_back(std::move(own));
  }

  // The pieces meet at pinned vertices, which kept their coordinates exactly.
  struct Key {
    double x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      const std::hash<double> h;
      return h(k.x) * 0x9E3779B97F4A7C15ull ^ h(k.y) * 0xC2B2AE3D27D4EB4Full ^ h(k.z);
    }
  };
  std::unordered_map<Key, uint32_t, KeyHash> seen;
  seen.reserve(out.points.size());
  std::vector<uint32_t> remap(out.points.size());
  mesh->points.clear();
  for (size_t i = 0; i < out.points.size(); ++i) {
    const auto& q = out.points[i];
    auto [it, inserted] = seen.emplace(Key{q[0], q[1], q[2]}, static_cast<uint32_t>(mesh->points.size()));
    if (inserted) mesh->points.push_back(q);
    remap[i] = it->second;
  }
  mesh->faces.clear();
  samples->byFace.clear();
  for (size_t i = 0; i < out.faces.size(); ++i) {
    const auto& f = out.faces[i];
    const std::array<uint32_t, 3> g{remap[f[0]], remap[f[1]], remap[f[2]]};
    if (g[0] == g[1] || g[1] == g[2] || g[0] == g[2]) continue;
    mesh->faces.push_back(g);
    if (!outSamples.empty()) samples->byFace.push_back(std::move(outSamples[i]));
  }
}

}  // namespace

Json Decimate(TriangleList* mesh, const DecimateLimits& limits) {
  Json result;
  result["verticesBefore"] = mesh->points.size();
  result["facesBefore"] = mesh->faces.size();
  result["targetVertices"] = limits.targetVertices;
  if (mesh->faces.empty()) throw std::runtime_error("mesh has no faces to decimate");

  Samples samples;
  CollapseCount count;
  count.report = &limits.progress;
  count.total = mesh->points.size() > limits.targetVertices ? mesh->points.size() - limits.targetVertices : 1;
  if (mesh->faces.size() >= 2 * kPieceFaces && mesh->points.size() > 2 * limits.targetVertices) {
    CollapseInPieces(mesh, limits, &samples, &count);
  }
  Collapse(mesh, limits.targetVertices, limits, false, &samples, &count);

  result["verticesAfter"] = mesh->points.size();
  result["facesAfter"] = mesh->faces.size();
  result["reachedTarget"] = mesh->points.size() <= limits.targetVertices;
  return result;
}

}  // namespace meshfix
