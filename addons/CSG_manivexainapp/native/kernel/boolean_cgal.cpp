// 3D booleans. The only translation unit that sees CGAL: operands become exact-kernel
// Surface_meshes, are corefined, and the result is rounded back to doubles.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "kernel/manifold.h"
#include "kernel/mesh_data.h"
#include "kernel/mesh_topology.h"
#include "kernel/prism_boolean.h"

namespace kernel {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using K = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = K::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
using Face = Mesh::Face_index;
using Vertex = Mesh::Vertex_index;

// Every face remembers the source face it came from: indices below the first operand's
// face count are its faces, the next range the second operand's.
constexpr size_t kNoOrigin = SIZE_MAX;
using OriginMap = Mesh::Property_map<Face, size_t>;

OriginMap Origins(Mesh& m) { return m.add_property_map<Face, size_t>("f:origin", kNoOrigin).first; }
size_t OriginOf(const Mesh& m, Face f) {
  auto pm = m.property_map<Face, size_t>("f:origin");
  return pm.second ? pm.first[f] : kNoOrigin;
}

// Carries the source face through splits and copies; colours are constant per source
// face, so this is exact. CGAL copies visitors, hence the shared slot.
struct OriginVisitor : PMP::Corefinement::Default_visitor<Mesh> {
  size_t* splitting;
  explicit OriginVisitor(size_t* slot) : splitting(slot) {}
  void before_subface_creations(Face f, Mesh& m) { *splitting = OriginOf(m, f); }
  void after_subface_created(Face f, Mesh& m) { Origins(m)[f] = *splitting; }
  void after_face_copy(Face src, const Mesh& ms, Face tgt, Mesh& mt) { Origins(mt)[tgt] = OriginOf(ms, src); }
};

}  // namespace

// A boolean result before rounding, with the channels of its faces in face order.
struct ExactMesh {
  Mesh mesh;
  int numProp = 0;
  std::vector<double> faceProps;
};

namespace {

// What an operand's faces look like, numbered as its corefinement mesh numbers them.
struct Look {
  size_t numFaces;
  int numProp;
  const std::vector<double>* faceProps;
};

Look LookOf(const MeshData& d) {
  if (d.exact) return {d.exact->mesh.number_of_faces(), d.exact->numProp, &d.exact->faceProps};
  return {d.tris.size(), d.numProp, &d.faceProps};
}

// Writes the channels of the source face `origin` (numbered across both operands) to `out`;
// faces of an operand with fewer channels, or of no operand, keep the zeros in `out`.
void CopyChannels(size_t origin, const Look& a, const Look& b, double* out) {
  const Look* src = nullptr;
  size_t sf = 0;
  if (origin < a.numFaces) src = &a, sf = origin;
  else if (origin != kNoOrigin && origin - a.numFaces < b.numFaces) src = &b, sf = origin - a.numFaces;
  if (!src) return;
  for (int c = 0; c < src->numProp; ++c) out[c] = (*src->faceProps)[sf * src->numProp + c];
}

bool BuildMesh(const MeshData& d, size_t originBase, vec3 shift, Mesh& out) {
  out.reserve(static_cast<Mesh::size_type>(d.verts.size()), static_cast<Mesh::size_type>(d.tris.size() * 3 / 2),
              static_cast<Mesh::size_type>(d.tris.size()));
  std::vector<Vertex> vs;
  vs.reserve(d.verts.size());
  for (const vec3& p : d.verts) vs.push_back(out.add_vertex(Point(p.x + shift.x, p.y + shift.y, p.z + shift.z)));
  OriginMap origin = Origins(out);
  for (size_t f = 0; f < d.tris.size(); ++f) {
    const auto& t = d.tris[f];
    Face face = out.add_face(vs[t[0]], vs[t[1]], vs[t[2]]);
    if (face == Mesh::null_face()) return false;
    origin[face] = originBase + f;
  }
  return true;
}

void ToMesh(const MeshData& d, size_t originBase, vec3 shift, Mesh& out) {
  if (d.exact) {
    out = d.exact->mesh;
    const K::Vector_3 t(shift.x, shift.y, shift.z);
    if (shift.x != 0 || shift.y != 0 || shift.z != 0)
      for (Vertex v : out.vertices()) out.point(v) = out.point(v) + t;
    OriginMap origin = Origins(out);
    size_t i = 0;
    for (Face f : out.faces()) origin[f] = originBase + i++;
    return;
  }
  if (!AllFinite(d.verts)) throw KernelError("boolean operand has a vertex that is not a finite number");
  if (!BuildMesh(d, originBase, shift, out)) {
    // Two parts meeting in one vertex: give each its own copy of it and try again.
    out.clear();
    MeshData split(d);
    if (!IsClosedOriented(split.tris)) throw KernelError("boolean operand is not a valid closed triangle mesh");
    SplitPinchedVertices(split);
    if (!BuildMesh(split, originBase, shift, out))
      throw KernelError("boolean operand is not a valid closed triangle mesh");
  }
  if (!CGAL::is_closed(out)) throw KernelError("boolean operand is not closed");
}

// Self-intersecting operands are repaired when CGAL can do it; the verdict of the check is
// kept on the shared mesh so that each solid is checked only once.
void Prepare(const MeshData& d, Mesh& m, size_t* slot) {
  if (d.exact) return;  // exactly as CGAL built it: free of self-intersections
  int state = d.checked.load();
  if (state == 0) {
    state = PMP::does_self_intersect(m) ? 2 : 1;
    d.checked.store(state);
  }
  if (state == 1) return;
  bool repaired = false;
  try {
    repaired = PMP::experimental::autorefine_and_remove_self_intersections(
        m, PMP::parameters::visitor(OriginVisitor(slot)));
  } catch (const std::exception&) {
    repaired = false;
  }
  if (!repaired || !CGAL::is_closed(m) || PMP::does_self_intersect(m))
    throw KernelError("boolean operand intersects itself and cannot be repaired");
}

// Faces that carry the same channels (an uncoloured pair of operands: all faces).
class SameLook {
 public:
  SameLook(const Look& a, const Look& b) : a_(a), b_(b), np_(std::max(a.numProp, b.numProp)) {}
  bool operator()(size_t o1, size_t o2) const {
    if (np_ == 0 || o1 == o2) return true;
    for (int c = 0; c < np_; ++c)
      if (Channel(o1, c) != Channel(o2, c)) return false;
    return true;
  }

 private:
  double Channel(size_t o, int c) const {
    const size_t na = a_.numFaces;
    if (o < na) return c < a_.numProp ? (*a_.faceProps)[o * a_.numProp + c] : 0.0;
    if (o != kNoOrigin && o - na < b_.numFaces) return c < b_.numProp ? (*b_.faceProps)[(o - na) * b_.numProp + c] : 0.0;
    return 0.0;
  }
  const Look a_;
  const Look b_;
  int np_;
};

struct FanVisitor : PMP::Triangulate_faces::Default_visitor<Mesh> {
  OriginMap origin;
  size_t value;
  FanVisitor(OriginMap o, size_t v) : origin(o), value(v) {}
  void after_subface_created(Face f) { origin[f] = value; }
};

// Triangulates the planar face of `start` by cutting off ears. Validity rests on exact
// orientation tests of the face's own points (`side` is the orientation of a triangle that
// faces the right way), so no point has to be constructed; among the valid ears the best
// shaped is cut first. Leaves the face alone and returns false when it finds no ear.
bool ClipEars(Mesh& m, Mesh::Halfedge_index start, CGAL::Orientation side, OriginMap origin, size_t o) {
  if (side == CGAL::COLLINEAR) return false;
  std::vector<Mesh::Halfedge_index> hs;  // hs[i] ends at polygon corner i
  for (auto hc : CGAL::halfedges_around_face(start, m)) hs.push_back(hc);
  const size_t n = hs.size();
  if (n < 4) return n == 3;
  std::vector<Point> pts;
  std::vector<vec3> approx;
  for (auto hc : hs) {
    pts.push_back(m.point(m.target(hc)));
    const Point& p = pts.back();
    approx.push_back({CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())});
  }
  auto minAngleCos = [&](size_t a, size_t b, size_t c) {
    // The largest cosine among the corners: smaller is better shaped.
    auto cosAt = [&](size_t p, size_t q, size_t r) {
      const vec3 u = approx[q] - approx[p], w = approx[r] - approx[p];
      const double d = std::sqrt((u.x * u.x + u.y * u.y + u.z * u.z) * (w.x * w.x + w.y * w.y + w.z * w.z));
      return d > 0 ? (u.x * w.x + u.y * w.y + u.z * w.z) / d : 1.0;
    };
    return std::max({cosAt(a, b, c), cosAt(b, c, a), cosAt(c, a, b)});
  };
  // Plan all cuts first so that a failure leaves the mesh untouched.
  std::vector<size_t> ring(n);
  for (size_t i = 0; i < n; ++i) ring[i] = i;
  std::vector<size_t> cuts;  // corner whose ear is cut, as an index into the ring at that time
  std::vector<size_t> left = ring;
  while (left.size() > 3) {
    const size_t r = left.size();
    size_t best = SIZE_MAX;
    double bestCos = 2;
    for (size_t i = 0; i < r; ++i) {
      const size_t a = left[(i + r - 1) % r], b = left[i], c = left[(i + 1) % r];
      if (CGAL::coplanar_orientation(pts[a], pts[b], pts[c]) != side) continue;
      bool empty = true;
      for (size_t j = 0; j < r && empty; ++j) {
        const size_t q = left[j];
        if (q == a || q == b || q == c) continue;
        empty = CGAL::coplanar_orientation(pts[a], pts[b], pts[q]) == -side ||
                CGAL::coplanar_orientation(pts[b], pts[c], pts[q]) == -side ||
                CGAL::coplanar_orientation(pts[c], pts[a], pts[q]) == -side;
      }
      if (!empty) continue;
      const double cs = minAngleCos(a, b, c);
      if (cs < bestCos) bestCos = cs, best = i;
    }
    if (best == SIZE_MAX) return false;
    cuts.push_back(left[best]);
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(best));
  }
  {
    const size_t a = left[0], b = left[1], c = left[2];
    if (CGAL::coplanar_orientation(pts[a], pts[b], pts[c]) != side) return false;
  }
  // Apply: cutting corner b joins its neighbours a and c; the new halfedge a->c stays on the
  // rest of the face.
  std::vector<size_t> prev(n), next(n);
  for (size_t i = 0; i < n; ++i) prev[i] = (i + n - 1) % n, next[i] = (i + 1) % n;
  std::vector<Mesh::Halfedge_index> into(hs);  // current halfedge of the face ending at corner i
  for (size_t b : cuts) {
    const size_t a = prev[b], c = next[b];
    const auto h3 = CGAL::Euler::split_face(into[a], into[c], m);
    origin[m.face(h3)] = o;
    origin[m.face(m.opposite(h3))] = o;
    into[c] = h3;
    next[a] = c;
    prev[c] = a;
  }
  return true;
}

// Corefinement keeps every point where two coplanar faces' edges crossed, and repeated
// booleans on flat parts (copies of one part side by side) pile them up. A vertex whose
// faces all lie in one plane, facing the same way and looking the same, is taken out and
// its fan retriangulated; the surface does not move.
void RemoveFlatVertices(Mesh& m, const SameLook& same) {
  OriginMap origin = Origins(m);
  std::vector<Vertex> link;
  std::vector<Face> fan;
  std::vector<Vertex> todo(m.vertices().begin(), m.vertices().end());
  for (Vertex v : todo) {
    if (m.is_removed(v)) continue;
    const auto h = m.halfedge(v);
    if (h == Mesh::null_halfedge()) continue;
    link.clear();
    fan.clear();
    bool ok = true;
    for (auto hc : CGAL::halfedges_around_target(h, m)) {
      const Face f = m.face(hc);
      if (f == Mesh::null_face() || m.degree(f) != 3) {
        ok = false;
        break;
      }
      fan.push_back(f);
      link.push_back(m.source(hc));
    }
    if (!ok || fan.size() < 3) continue;
    const size_t o0 = origin[fan[0]];
    for (Face f : fan)
      if (!same(o0, origin[f])) ok = false;
    if (!ok) continue;
    std::vector<Vertex> sorted = link;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;

    // Cheap rejection on the approximations before the exact tests.
    const Point pv = m.point(v);  // a copy: the vertex may be removed below
    auto approx = [](const Point& p) { return vec3{CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())}; };
    const vec3 av = approx(pv);
    const size_t k = link.size();
    std::vector<vec3> normals(k);
    for (size_t i = 0; i < k && ok; ++i) {
      // The fan's faces are (v, link[i+1], link[i]) around the target.
      const vec3 u = approx(m.point(link[(i + 1) % k])) - av, w = approx(m.point(link[i])) - av;
      const vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
      const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (!(len > 0)) ok = false;
      else normals[i] = n * (1 / len);
    }
    if (!ok) continue;
    for (size_t i = 0; i < k && ok; ++i) {
      const vec3 &p = normals[i], &q = normals[(i + 1) % k];
      ok = p.x * q.x + p.y * q.y + p.z * q.z >= 0.999999;
    }
    if (!ok) continue;
    const Point p1 = m.point(link[0]), p2 = m.point(link[1]);
    if (CGAL::collinear(pv, p1, p2)) continue;
    for (size_t i = 2; i < k && ok; ++i) ok = CGAL::coplanar(pv, p1, p2, m.point(link[i]));
    if (!ok) continue;
    const K::Vector_3 ref = CGAL::cross_product(p2 - pv, p1 - pv);
    for (size_t i = 0; i < k && ok; ++i) {
      const K::Vector_3 n = CGAL::cross_product(m.point(link[(i + 1) % k]) - pv, m.point(link[i]) - pv);
      ok = CGAL::is_positive(CGAL::scalar_product(ref, n));
    }
    if (!ok) continue;

    const auto border = CGAL::Euler::remove_center_vertex(h, m);
    const Face merged = m.face(border);
    origin[merged] = o0;
    if (ClipEars(m, border, CGAL::coplanar_orientation(pv, m.point(link[1]), m.point(link[0])), origin, o0))
      continue;
    if (!PMP::triangulate_face(merged, m, PMP::parameters::visitor(FanVisitor(origin, o0)))) {
      // Put the vertex back as it was.
      const auto hv = CGAL::Euler::add_center_vertex(border, m);
      m.point(m.target(hv)) = pv;
      for (auto hc : CGAL::halfedges_around_target(hv, m)) origin[m.face(hc)] = o0;
    }
  }
}

double ToDouble(const K::FT& x, bool* rounded) {
  const auto& app = x.approx();
  if (app.inf() == app.sup()) return app.inf();
  *rounded = true;
  CGAL::exact(x);
  return CGAL::to_double(x.approx());
}

struct VecHash {
  size_t operator()(const vec3& v) const {
    std::hash<double> h;
    return h(v.x) * 73856093u ^ h(v.y) * 19349663u ^ h(v.z) * 83492791u;
  }
};

// Rounds the result to doubles. Points that round to the same position are joined, unless
// that breaks the surface; then every exact vertex keeps its own.
MeshData FromMesh(const Mesh& m, const Look& a, const Look& b, bool* rounded) {
  std::vector<vec3> exactVerts;
  std::unordered_map<Vertex, uint32_t> idOf;
  idOf.reserve(m.number_of_vertices());
  for (Vertex v : m.vertices()) {
    const Point& p = m.point(v);
    idOf.emplace(v, static_cast<uint32_t>(exactVerts.size()));
    exactVerts.push_back({ToDouble(p.x(), rounded), ToDouble(p.y(), rounded), ToDouble(p.z(), rounded)});
  }

  MeshData out;
  out.numProp = std::max(a.numProp, b.numProp);
  std::vector<Tri> tris;
  std::vector<size_t> origins;
  tris.reserve(m.number_of_faces());
  for (Face f : m.faces()) {
    Tri t;
    int k = 0;
    for (Vertex v : CGAL::vertices_around_face(m.halfedge(f), m)) {
      if (k < 3) t[k] = idOf.at(v);
      ++k;
    }
    if (k != 3) throw KernelError("boolean produced a face that is not a triangle");
    tris.push_back(t);
    origins.push_back(OriginOf(m, f));
  }

  std::unordered_map<vec3, uint32_t, VecHash> byPos;
  std::vector<uint32_t> joined(exactVerts.size());
  for (uint32_t i = 0; i < exactVerts.size(); ++i) joined[i] = byPos.emplace(exactVerts[i], i).first->second;
  std::vector<Tri> merged;
  std::vector<size_t> mergedOrigins;
  bool changed = false;
  for (size_t f = 0; f < tris.size(); ++f) {
    Tri t{joined[tris[f][0]], joined[tris[f][1]], joined[tris[f][2]]};
    if (t != tris[f]) changed = true;
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) continue;
    merged.push_back(t);
    mergedOrigins.push_back(origins[f]);
  }
  if (changed && !merged.empty() && IsClosedOriented(merged)) {
    tris.swap(merged);
    origins.swap(mergedOrigins);
  }

  out.verts = std::move(exactVerts);
  out.tris = std::move(tris);
  if (out.numProp > 0) {
    out.faceProps.assign(out.tris.size() * out.numProp, 0.0);
    for (size_t f = 0; f < out.tris.size(); ++f) {
      CopyChannels(origins[f], a, b, &out.faceProps[f * out.numProp]);
    }
  }
  CompactVertices(out);
  if (!out.tris.empty() && IsClosedOriented(out.tris)) {
    if (*rounded) {
      // Rounding can flatten a sliver into a zero-area triangle, which the next boolean
      // would take for a self-intersection.
      using P = CGAL::Epick::Point_3;
      auto pt = [](const vec3& v) { return P(v.x, v.y, v.z); };
      FlipCaps(
          out, [&](const vec3& a, const vec3& b, const vec3& c) { return CGAL::collinear(pt(a), pt(b), pt(c)); },
          [&](const vec3& a, const vec3& m, const vec3& b) {
            return CGAL::collinear_are_strictly_ordered_along_line(pt(a), pt(m), pt(b));
          });
    }
    SplitPinchedVertices(out);
  }
  return out;
}

std::shared_ptr<const ExactMesh> KeepExact(Mesh&& m, const Look& a, const Look& b) {
  auto e = std::make_shared<ExactMesh>();
  m.collect_garbage();
  e->numProp = std::max(a.numProp, b.numProp);
  e->faceProps.assign(m.number_of_faces() * e->numProp, 0.0);
  size_t i = 0;
  for (Face f : m.faces()) {
    if (e->numProp > 0) CopyChannels(OriginOf(m, f), a, b, &e->faceProps[i * e->numProp]);
    ++i;
  }
  e->mesh = std::move(m);
  return e;
}

// false when CGAL declines because the result would not be a manifold surface.
bool Corefine(const MeshData& a, const MeshData& b, OpType op, vec3 shift, MeshData* result, bool* rounded) {
  // result is filled in place: MeshData is not assignable.
  Mesh A, B;
  const Look la = LookOf(a), lb = LookOf(b);
  ToMesh(a, 0, {0, 0, 0}, A);
  ToMesh(b, la.numFaces, shift, B);
  size_t slot = kNoOrigin;
  Prepare(a, A, &slot);
  Prepare(b, B, &slot);

  auto np = PMP::parameters::visitor(OriginVisitor(&slot)).throw_on_self_intersection(true);
  auto none = PMP::parameters::default_values();
  bool ok = false;
  try {
    switch (op) {
      case OpType::Add: ok = PMP::corefine_and_compute_union(A, B, A, np, none, none); break;
      case OpType::Subtract: ok = PMP::corefine_and_compute_difference(A, B, A, np, none, none); break;
      case OpType::Intersect: ok = PMP::corefine_and_compute_intersection(A, B, A, np, none, none); break;
    }
  } catch (const PMP::Corefinement::Self_intersection_exception&) {
    throw KernelError("boolean operand intersects itself");
  }
  if (!ok) return false;
  RemoveFlatVertices(A, SameLook(la, lb));
  MeshData r = FromMesh(A, la, lb, rounded);
  result->verts.swap(r.verts);
  result->tris.swap(r.tris);
  result->numProp = r.numProp;
  result->faceProps.swap(r.faceProps);
  if (!result->tris.empty() && !IsClosedOriented(result->tris))
    throw KernelError("boolean result could not be rounded to a closed surface");
  if (*rounded && !result->tris.empty()) result->exact = KeepExact(std::move(A), la, lb);
  return true;
}

const char* OpName(OpType op) {
  switch (op) {
    case OpType::Add: return "union";
    case OpType::Subtract: return "difference";
    case OpType::Intersect: return "intersection";
  }
  return "boolean";
}

Manifold ExactBoolean(const MeshData& a, const MeshData& b, OpType op) {
  // Solids that touch only along an edge have no manifold union; moving the second one by
  // far less than any printable feature makes them either overlap or part.
  const double d = 1e-6;
  const vec3 dir{0.4242640687119285 * d, 0.5656854249492381 * d, 0.7071067811865476 * d};
  const vec3 shifts[] = {{0, 0, 0}, dir, dir * -1.0};
  try {
    for (const vec3& s : shifts) {
      MeshData r;
      bool rounded = false;
      if (!Corefine(a, b, op, s, &r, &rounded)) continue;
      Manifold out = MakeManifold(std::move(r));
      // Unrounded, the result is exactly what CGAL built: free of self-intersections.
      if (!rounded && !out.IsEmpty()) out.Data()->checked.store(1);
      return out;
    }
  } catch (const KernelError&) {
    throw;
  } catch (const std::exception& e) {
    throw KernelError(std::string("3D ") + OpName(op) + " failed: " + e.what());
  }
  throw KernelError(std::string("3D ") + OpName(op) + " has no manifold result (solids touch along an edge)");
}

// A balanced tree keeps every operand's share of the work logarithmic.
Manifold Tree(std::vector<Manifold> parts, OpType op) {
  if (parts.empty()) return Manifold();
  while (parts.size() > 1) {
    std::vector<Manifold> next;
    next.reserve((parts.size() + 1) / 2);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(parts[i].Boolean(parts[i + 1], op));
    if (parts.size() % 2) next.push_back(parts.back());
    parts.swap(next);
  }
  return parts.front();
}

}  // namespace

Manifold Manifold::Boolean(const Manifold& other, OpType op) const {
  const bool ea = IsEmpty(), eb = other.IsEmpty();
  switch (op) {
    case OpType::Add:
      if (ea) return eb ? Manifold() : other;
      if (eb) return *this;
      break;
    case OpType::Subtract:
      if (ea) return Manifold();
      if (eb) return *this;
      break;
    case OpType::Intersect:
      if (ea || eb) return Manifold();
      break;
  }
  if (!BoundingBox().Overlaps(other.BoundingBox())) {
    if (op == OpType::Add) return Concatenate({data_.get(), other.data_.get()});
    if (op == OpType::Subtract) return *this;
    return Manifold();
  }
  Manifold prism;
  if (PrismBoolean({data_.get(), other.data_.get()}, op, &prism)) return prism;
  return ExactBoolean(*data_, *other.data_, op);
}

Manifold Manifold::BatchBoolean(const std::vector<Manifold>& solids, OpType op) {
  if (solids.empty()) return Manifold();
  if (op == OpType::Subtract) {
    const Box base = solids.front().BoundingBox();
    std::vector<Manifold> cutters;
    for (size_t i = 1; i < solids.size(); ++i)
      if (solids[i].BoundingBox().Overlaps(base)) cutters.push_back(solids[i]);
    return solids.front().Boolean(BatchBoolean(cutters, OpType::Add), OpType::Subtract);
  }
  if (op == OpType::Intersect) {
    for (const Manifold& s : solids)
      if (s.IsEmpty()) return Manifold();
    return Tree(solids, op);
  }
  // Union: solids whose boxes do not overlap go into one group and are simply put side by side.
  struct Group {
    std::vector<Manifold> parts;
    std::vector<Box> boxes;
  };
  std::vector<Group> groups;
  for (const Manifold& s : solids) {
    if (s.IsEmpty()) continue;
    const Box box = s.BoundingBox();
    Group* home = nullptr;
    for (Group& g : groups) {
      bool free = true;
      for (const Box& b : g.boxes)
        if (b.Overlaps(box)) {
          free = false;
          break;
        }
      if (free) {
        home = &g;
        break;
      }
    }
    if (!home) {
      groups.emplace_back();
      home = &groups.back();
    }
    home->parts.push_back(s);
    home->boxes.push_back(box);
  }
  if (groups.size() > 1) {
    // The tree below unites the groups in this order, so it is also the cap priority.
    std::vector<const MeshData*> ordered;
    for (const Group& g : groups)
      for (const Manifold& m : g.parts) ordered.push_back(m.Data().get());
    Manifold prism;
    if (PrismBoolean(ordered, OpType::Add, &prism)) return prism;
  }
  std::vector<Manifold> merged;
  merged.reserve(groups.size());
  for (const Group& g : groups) {
    if (g.parts.size() == 1) {
      merged.push_back(g.parts.front());
      continue;
    }
    std::vector<const MeshData*> meshes;
    for (const Manifold& m : g.parts) meshes.push_back(m.Data().get());
    merged.push_back(Concatenate(meshes));
  }
  return Tree(std::move(merged), OpType::Add);
}

}  // namespace kernel
