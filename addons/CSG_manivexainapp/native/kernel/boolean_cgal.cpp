// 3D booleans, the only translation unit that corefines. A boolean first corefines the
// operands' doubles with the inexact-constructions kernel and keeps that result when exact
// predicates find it closed, outward and free of self-intersections. Every other case takes
// the exact-constructions path, whose result is rounded back to doubles. Both paths are one
// template on the kernel.
#ifndef CGAL_HAS_NO_THREADS
#define CGAL_HAS_NO_THREADS 1  // the kernel runs on one thread (kernel/manifold.h)
#endif
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/bbox.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/manifoldness.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include "kernel/manifold.h"
#include "kernel/mesh_data.h"
#include "kernel/mesh_topology.h"
#include "kernel/prism_boolean.h"

namespace kernel {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Fast = CGAL::Exact_predicates_inexact_constructions_kernel;
using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
template <class K>
using MeshOf = CGAL::Surface_mesh<typename K::Point_3>;
using Face = CGAL::SM_Face_index;
using Vertex = CGAL::SM_Vertex_index;
using Halfedge = CGAL::SM_Halfedge_index;

// Every face remembers the source face it came from: indices below the first operand's
// face count are its faces, the next range the second operand's.
constexpr size_t kNoOrigin = SIZE_MAX;

template <class Mesh>
auto Origins(Mesh& m) {
  return m.template add_property_map<Face, size_t>("f:origin", kNoOrigin).first;
}
template <class Mesh>
size_t OriginOf(const Mesh& m, Face f) {
  auto pm = m.template property_map<Face, size_t>("f:origin");
  return pm.second ? pm.first[f] : kNoOrigin;
}

struct TimeLimit {
  double seconds = 0;
  std::chrono::steady_clock::time_point deadline;
};

TimeLimit& Limit() {
  static TimeLimit limit;
  return limit;
}

void CheckTimeLimit() {
  const TimeLimit& l = Limit();
  if (l.seconds > 0 && std::chrono::steady_clock::now() > l.deadline) {
    char text[96];
    std::snprintf(text, sizeof text, "booleans stopped: the request took longer than %g s", l.seconds);
    throw TimeLimitError(text);
  }
}

// Carries the source face through splits and copies; colours are constant per source
// face, so this is exact. CGAL copies visitors, hence the shared slot. Its progress calls
// also end a corefinement that runs past the request's time limit.
template <class Mesh>
struct OriginVisitor : PMP::Corefinement::Default_visitor<Mesh> {
  size_t* splitting;
  explicit OriginVisitor(size_t* slot) : splitting(slot) {}
  void before_subface_creations(Face f, Mesh& m) { *splitting = OriginOf(m, f); }
  void after_subface_created(Face f, Mesh& m) { Origins(m)[f] = *splitting; }
  void after_face_copy(Face src, const Mesh& ms, Face tgt, Mesh& mt) { Origins(mt)[tgt] = OriginOf(ms, src); }
  void progress_filtering_intersections(double) const { CheckTimeLimit(); }
  void edge_face_intersections_step() const { CheckTimeLimit(); }
  void intersection_of_coplanar_faces_step() const { CheckTimeLimit(); }
};

}  // namespace

// A boolean result before rounding, with the channels of its faces in face order.
struct ExactMesh {
  MeshOf<Exact> mesh;
  int numProp = 0;
  std::vector<double> faceProps;
  // Known to be free of self-intersections and of parts that touch: a corefinement output
  // with no vertex shared by two parts, or an affine image of such a mesh or of checked
  // doubles. Otherwise the next boolean checks it.
  bool clean = true;
};

namespace {

bool& ForcedExact() {
  static bool forced = [] {
    const char* e = std::getenv("VEXA_EXACT_BOOLEANS");
    return e && *e && std::string(e) != "0";
  }();
  return forced;
}

// What an operand's faces look like, numbered as its corefinement mesh numbers them.
struct Look {
  size_t numFaces;
  int numProp;
  const std::vector<double>* faceProps;
};

Look LookOf(const MeshData& d, bool exact) {
  if (exact) return {d.exact->mesh.number_of_faces(), d.exact->numProp, &d.exact->faceProps};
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

double SignedVolume(const MeshData& d) {
  if (d.tris.empty()) return 0;
  const vec3 o = d.verts[d.tris[0][0]];
  double sum = 0;
  for (const auto& t : d.tris) {
    const vec3 a = d.verts[t[0]] - o, b = d.verts[t[1]] - o, c = d.verts[t[2]] - o;
    sum += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
  }
  return sum / 6.0;
}

// `flip` builds every face turned round: an inside-out operand then bounds its volume.
template <class Mesh>
bool BuildMesh(const MeshData& d, size_t originBase, vec3 shift, bool flip, Mesh& out) {
  using Point = typename Mesh::Point;
  out.reserve(static_cast<typename Mesh::size_type>(d.verts.size()),
              static_cast<typename Mesh::size_type>(d.tris.size() * 3 / 2),
              static_cast<typename Mesh::size_type>(d.tris.size()));
  std::vector<Vertex> vs;
  vs.reserve(d.verts.size());
  for (const vec3& p : d.verts) vs.push_back(out.add_vertex(Point(p.x + shift.x, p.y + shift.y, p.z + shift.z)));
  auto origin = Origins(out);
  for (size_t f = 0; f < d.tris.size(); ++f) {
    const auto& t = d.tris[f];
    Face face = flip ? out.add_face(vs[t[0]], vs[t[2]], vs[t[1]]) : out.add_face(vs[t[0]], vs[t[1]], vs[t[2]]);
    if (face == Mesh::null_face()) return false;
    origin[face] = originBase + f;
  }
  return true;
}

struct VecHash {
  size_t operator()(const vec3& v) const {
    std::hash<double> h;
    return h(v.x) * 73856093u ^ h(v.y) * 19349663u ^ h(v.z) * 83492791u;
  }
};

bool HasCoincidentVertices(const std::vector<vec3>& verts) {
  std::unordered_map<vec3, uint32_t, VecHash> seen;
  seen.reserve(verts.size());
  for (uint32_t i = 0; i < verts.size(); ++i)
    if (!seen.emplace(verts[i], i).second) return true;
  return false;
}

// Two vertices at one position (parts that meet in a point, split apart so that the mesh
// stays a halfedge mesh) make the surface touch itself, which CGAL takes for a
// self-intersection. Every copy after the first moves a step of at most 1e-6 mm towards
// the middle of its own fan, so the parts no longer touch.
void SeparateCoincidentVertices(MeshData& d) {
  std::unordered_map<vec3, uint32_t, VecHash> seen;
  std::vector<char> moves(d.verts.size(), 0);
  for (uint32_t i = 0; i < d.verts.size(); ++i)
    if (!seen.emplace(d.verts[i], i).second) moves[i] = 1;
  std::vector<vec3> sum(d.verts.size());
  std::vector<double> shortest(d.verts.size(), INFINITY);
  std::vector<int> count(d.verts.size(), 0);
  for (const Tri& t : d.tris)
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = t[k];
      if (!moves[v]) continue;
      for (int j = 1; j < 3; ++j) {
        const vec3 q = d.verts[t[(k + j) % 3]], e = q - d.verts[v];
        sum[v] = sum[v] + q;
        ++count[v];
        shortest[v] = std::fmin(shortest[v], std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z));
      }
    }
  for (uint32_t v = 0; v < d.verts.size(); ++v) {
    if (!moves[v] || count[v] == 0) continue;
    const vec3 dir = sum[v] * (1.0 / count[v]) - d.verts[v];
    const double len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (!(len > 0)) continue;
    const double step = std::fmin(1e-6, 1e-3 * shortest[v]);
    d.verts[v] = d.verts[v] + dir * (step / len);
  }
}

// Parts of the surface meet in one point: at one position, or at one shared vertex.
bool MeetsInAPoint(const MeshData& d) {
  if (HasCoincidentVertices(d.verts)) return true;
  if (!IsClosedOriented(d.tris)) return false;
  MeshData copy(d, ExactCopy::Drop);
  SplitPinchedVertices(copy);
  return copy.verts.size() != d.verts.size();
}

// The doubles of an operand as a halfedge mesh, outward. `separate` moves apart the parts
// that meet in one point.
template <class Mesh>
void DoublesToMesh(const MeshData& d, size_t originBase, vec3 shift, Mesh& out, bool separate = false) {
  if (!AllFinite(d.verts)) throw KernelError("boolean operand has a vertex that is not a finite number");
  const bool flip = SignedVolume(d) < 0;
  if (!(separate && HasCoincidentVertices(d.verts)) && BuildMesh(d, originBase, shift, flip, out)) {
    if (!CGAL::is_closed(out)) throw KernelError("boolean operand is not closed");
    return;
  }
  // Parts meeting in one vertex: give each its own copy of it.
  out.clear();
  MeshData split(d, ExactCopy::Drop);
  if (!IsClosedOriented(split.tris)) throw KernelError("boolean operand is not a valid closed triangle mesh");
  SplitPinchedVertices(split);
  if (separate) SeparateCoincidentVertices(split);
  if (!BuildMesh(split, originBase, shift, flip, out))
    throw KernelError("boolean operand is not a valid closed triangle mesh");
  if (!CGAL::is_closed(out)) throw KernelError("boolean operand is not closed");
}

// The exact form of SeparateCoincidentVertices: every copy of a point after the first moves
// exactly towards the middle of its own fan, by at most 1e-6 mm. Returns whether any moved.
bool SeparateCoincidentVertices(MeshOf<Exact>& m) {
  using Point = Exact::Point_3;
  struct Less {
    bool operator()(const Point& p, const Point& q) const { return CGAL::compare_xyz(p, q) == CGAL::SMALLER; }
  };
  std::map<Point, Vertex, Less> seen;
  std::vector<Vertex> copies;
  for (Vertex v : m.vertices())
    if (!seen.emplace(m.point(v), v).second) copies.push_back(v);
  bool moved = false;
  for (Vertex v : copies) {
    const Point p = m.point(v);
    Exact::Vector_3 sum(0, 0, 0);
    int count = 0;
    double shortest = INFINITY;
    for (Vertex q : CGAL::vertices_around_target(m.halfedge(v), m)) {
      const Exact::Vector_3 e = m.point(q) - p;
      sum = sum + e;
      ++count;
      shortest = std::fmin(shortest, std::sqrt(CGAL::to_double(e.squared_length())));
    }
    if (count == 0) continue;
    const Exact::Vector_3 dir = sum / count;
    const double len = std::sqrt(CGAL::to_double(dir.squared_length()));
    if (!(len > 0)) continue;
    m.point(v) = p + dir * Exact::FT(std::fmin(1e-6, 1e-3 * shortest) / len);
    moved = true;
  }
  return moved;
}

// `separate` moves apart the parts that meet in one point; *moved tells whether any did.
void ExactToMesh(const ExactMesh& e, size_t originBase, vec3 shift, MeshOf<Exact>& out, bool separate = false,
                 bool* moved = nullptr) {
  out = e.mesh;
  const Exact::Vector_3 t(shift.x, shift.y, shift.z);
  if (shift.x != 0 || shift.y != 0 || shift.z != 0)
    for (Vertex v : out.vertices()) out.point(v) = out.point(v) + t;
  const bool any = separate && SeparateCoincidentVertices(out);
  if (moved) *moved = any;
  auto origin = Origins(out);
  size_t i = 0;
  for (Face f : out.faces()) origin[f] = originBase + i++;
}

template <class Point>
Point Mapped(const Point& p, const mat3x4& t) {
  using K = typename CGAL::Kernel_traits<Point>::Kernel;
  using FT = typename K::FT;
  const auto& r = t.m;
  if (r[0][0] == 1 && r[1][1] == 1 && r[2][2] == 1 && r[0][1] == 0 && r[0][2] == 0 && r[1][0] == 0 &&
      r[1][2] == 0 && r[2][0] == 0 && r[2][1] == 0)
    return p + typename K::Vector_3(r[0][3], r[1][3], r[2][3]);
  auto row = [&](int i) { return FT(r[i][0]) * p.x() + FT(r[i][1]) * p.y() + FT(r[i][2]) * p.z() + FT(r[i][3]); };
  return Point(row(0), row(1), row(2));
}

void CheckDoubles(const MeshData& d, const MeshOf<Fast>& m);

// Checks doubles that no boolean has checked yet.
void CheckUnchecked(const MeshData& d) {
  if (d.checked != 0) return;
  MeshOf<Fast> m;
  DoublesToMesh(d, 0, {0, 0, 0}, m);
  CheckDoubles(d, m);
}

// The source's doubles under the composed map, in exact arithmetic: an affine map with a
// non-zero determinant keeps a surface free of self-intersections. Crossing source doubles
// serve through their own exact mesh while the channels are still theirs. Null otherwise.
std::shared_ptr<const ExactMesh> ExactFromSource(const MeshData& d) {
  const MeshData& root = *d.source;
  const auto& r = d.sourceMap.m;
  using FT = Exact::FT;
  const FT det = FT(r[0][0]) * (FT(r[1][1]) * FT(r[2][2]) - FT(r[1][2]) * FT(r[2][1])) -
                 FT(r[0][1]) * (FT(r[1][0]) * FT(r[2][2]) - FT(r[1][2]) * FT(r[2][0])) +
                 FT(r[0][2]) * (FT(r[1][0]) * FT(r[2][1]) - FT(r[1][1]) * FT(r[2][0]));
  const CGAL::Sign sign = CGAL::sign(det);
  if (sign == CGAL::ZERO || root.tris.size() != d.tris.size()) return nullptr;
  auto e = std::make_shared<ExactMesh>();
  try {
    CheckUnchecked(root);
    if (root.checked != 1) {
      if (!root.exact || root.numProp != d.numProp || root.faceProps != d.faceProps) return nullptr;
      return TransformExact(*root.exact, d.sourceMap, sign == CGAL::NEGATIVE);
    }
    DoublesToMesh(root, 0, {0, 0, 0}, e->mesh);
  } catch (const TimeLimitError&) {
    throw;
  } catch (const KernelError&) {
    return nullptr;
  }
  for (Vertex v : e->mesh.vertices()) e->mesh.point(v) = Mapped(e->mesh.point(v), d.sourceMap);
  // Built outward, a mirroring map turns it inside out. Face numbering stays, so the faces
  // are the doubles' faces and carry their channels.
  if (sign == CGAL::NEGATIVE) PMP::reverse_face_orientations(e->mesh);
  e->numProp = d.numProp;
  e->faceProps = d.faceProps;
  return e;
}

// Parts side by side: each crossing part contributes its exact mesh. Null when none has one.
std::shared_ptr<const ExactMesh> ExactFromParts(const MeshData& d) {
  std::vector<const MeshData*> parts;
  bool any = false;
  for (const auto& p : d.parts) {
    try {
      CheckUnchecked(*p);
    } catch (const TimeLimitError&) {
      throw;
    } catch (const KernelError&) {
      return nullptr;
    }
    any = any || p->exact;
    parts.push_back(p.get());
  }
  return any ? ConcatenateExact(parts, d.numProp) : nullptr;
}

// Decides, once per shared mesh, whether its doubles cross themselves. The test runs on an
// inexact copy: same doubles, same exact predicates. Clean doubles make a kept exact mesh
// unnecessary; it is dropped. Crossing doubles that were mapped from clean ones, or put
// together from parts, get an exact mesh from those.
void CheckDoubles(const MeshData& d, const MeshOf<Fast>& m) {
  if (d.checked == 0) d.checked = PMP::does_self_intersect(m) ? 2 : 1;
  if (d.checked == 1) {
    d.exact.reset();
    d.source.reset();
    d.parts.clear();
    return;
  }
  if (!d.exact && d.source) d.exact = ExactFromSource(d);
  if (!d.exact && !d.parts.empty()) d.exact = ExactFromParts(d);
}

// The operand starts from its exact mesh: its doubles cross themselves, the exact one does not.
bool UsesExact(const MeshData& d) { return d.exact && d.checked == 2; }

// A self-intersecting operand is refused. CGAL 5.5's experimental repair
// (autorefine_and_remove_self_intersections) crashes on some valid inputs (coplanar
// crossings of turned copies), and no check can rule those out beforehand.
[[noreturn]] void Repair(MeshOf<Exact>&, size_t*) {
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

template <class Mesh>
struct FanVisitor : PMP::Triangulate_faces::Default_visitor<Mesh> {
  using Map = decltype(Origins(std::declval<Mesh&>()));
  Map origin;
  size_t value;
  FanVisitor(Map o, size_t v) : origin(o), value(v) {}
  void after_subface_created(Face f) { origin[f] = value; }
};

vec3 Approx(const Fast::Point_3& p) { return {p.x(), p.y(), p.z()}; }
vec3 Approx(const Exact::Point_3& p) {
  return {CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())};
}

// A box that surely holds the point: the interval of each coordinate.
struct PointBox {
  double lo[3], hi[3];
};
template <class Point>
PointBox BoxOf(const Point& p) {
  PointBox b;
  const auto x = CGAL::to_interval(p.x()), y = CGAL::to_interval(p.y()), z = CGAL::to_interval(p.z());
  b.lo[0] = x.first, b.hi[0] = x.second, b.lo[1] = y.first, b.hi[1] = y.second, b.lo[2] = z.first,
  b.hi[2] = z.second;
  return b;
}

// Triangulates the planar face of `start` by cutting off ears. Validity rests on exact
// orientation tests of the face's own points (`side` is the orientation of a triangle that
// faces the right way), so no point has to be constructed; among the valid ears the best
// shaped is cut first. Leaves the face alone and returns false when it finds no ear.
template <class Mesh, class Map>
bool ClipEars(Mesh& m, Halfedge start, CGAL::Orientation side, Map origin, size_t o) {
  using Point = typename Mesh::Point;
  if (side == CGAL::COLLINEAR) return false;
  std::vector<Halfedge> hs;  // hs[i] ends at polygon corner i
  for (auto hc : CGAL::halfedges_around_face(start, m)) hs.push_back(hc);
  const size_t n = hs.size();
  if (n < 4) return n == 3;
  std::vector<Point> pts;
  std::vector<vec3> approx;
  std::vector<PointBox> boxes;
  for (auto hc : hs) {
    pts.push_back(m.point(m.target(hc)));
    approx.push_back(Approx(pts.back()));
    boxes.push_back(BoxOf(pts.back()));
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
  // A point whose box lies wholly outside the triangle's box is outside the closed triangle,
  // so it is strictly outside one of its edges: the exact tests would say so too.
  auto outsideBox = [&](size_t a, size_t b, size_t c, size_t q) {
    for (int k = 0; k < 3; ++k) {
      const double lo = std::min({boxes[a].lo[k], boxes[b].lo[k], boxes[c].lo[k]});
      const double hi = std::max({boxes[a].hi[k], boxes[b].hi[k], boxes[c].hi[k]});
      if (boxes[q].hi[k] < lo || boxes[q].lo[k] > hi) return true;
    }
    return false;
  };
  // Plan all cuts first so that a failure leaves the mesh untouched.
  std::vector<size_t> cuts;  // corner whose ear is cut
  std::vector<size_t> left(n);
  for (size_t i = 0; i < n; ++i) left[i] = i;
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
        if (q == a || q == b || q == c || outsideBox(a, b, c, q)) continue;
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
  std::vector<Halfedge> into(hs);  // current halfedge of the face ending at corner i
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
// its fan retriangulated; the surface does not move. Every decision is an exact predicate.
template <class Mesh>
void RemoveFlatVertices(Mesh& m, const SameLook& same) {
  using Point = typename Mesh::Point;
  auto origin = Origins(m);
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
    const vec3 av = Approx(pv);
    const size_t k = link.size();
    std::vector<vec3> normals(k);
    for (size_t i = 0; i < k && ok; ++i) {
      // The fan's faces are (v, link[i+1], link[i]) around the target.
      const vec3 u = Approx(m.point(link[(i + 1) % k])) - av, w = Approx(m.point(link[i])) - av;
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
    // In one plane, every fan face turns the same way as the first.
    const CGAL::Orientation side = CGAL::coplanar_orientation(pv, p2, p1);
    for (size_t i = 1; i < k && ok; ++i)
      ok = CGAL::coplanar_orientation(pv, m.point(link[(i + 1) % k]), m.point(link[i])) == side;
    if (!ok) continue;

    const auto border = CGAL::Euler::remove_center_vertex(h, m);
    const Face merged = m.face(border);
    origin[merged] = o0;
    if (ClipEars(m, border, side, origin, o0)) continue;
    if (!PMP::triangulate_face(merged, m, PMP::parameters::visitor(FanVisitor<Mesh>(origin, o0)))) {
      // Put the vertex back as it was.
      const auto hv = CGAL::Euler::add_center_vertex(border, m);
      m.point(m.target(hv)) = pv;
      for (auto hc : CGAL::halfedges_around_target(hv, m)) origin[m.face(hc)] = o0;
    }
  }
}

double ToDouble(double x, bool*) { return x; }
double ToDouble(const Exact::FT& x, bool* rounded) {
  const auto& app = x.approx();
  if (app.inf() == app.sup()) return app.inf();
  *rounded = true;
  CGAL::exact(x);
  return CGAL::to_double(x.approx());
}

// Rounds the result to doubles. Points that round to the same position are joined, unless
// that breaks the surface; then every exact vertex keeps its own.
template <class Mesh>
MeshData FromMesh(const Mesh& m, const Look& a, const Look& b, bool* rounded) {
  std::vector<vec3> exactVerts;
  std::unordered_map<Vertex, uint32_t> idOf;
  idOf.reserve(m.number_of_vertices());
  for (Vertex v : m.vertices()) {
    const auto& p = m.point(v);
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
    for (size_t f = 0; f < out.tris.size(); ++f) CopyChannels(origins[f], a, b, &out.faceProps[f * out.numProp]);
  }
  CompactVertices(out);
  if (!out.tris.empty() && IsClosedOriented(out.tris)) {
    if (*rounded) {
      // Rounding can flatten a sliver into a zero-area triangle, which the next boolean
      // would take for a self-intersection.
      using P = Fast::Point_3;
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

std::shared_ptr<const ExactMesh> KeepExact(MeshOf<Exact>&& m, const Look& a, const Look& b) {
  auto e = std::make_shared<ExactMesh>();
  // Parts that meet in one vertex: each gets its own copy, so that it is a halfedge mesh.
  e->clean = PMP::duplicate_non_manifold_vertices(m) == 0;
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

template <class Mesh, class NP>
bool Corefine(Mesh& A, Mesh& B, OpType op, const NP& np) {
  auto none = PMP::parameters::default_values();
  switch (op) {
    case OpType::Add: return PMP::corefine_and_compute_union(A, B, A, np, none, none);
    case OpType::Subtract: return PMP::corefine_and_compute_difference(A, B, A, np, none, none);
    case OpType::Intersect: return PMP::corefine_and_compute_intersection(A, B, A, np, none, none);
  }
  return false;
}

// The inexact-constructions path. Fills `result` and returns true only when the rounded-free
// result is closed, outward and free of self-intersections; false leaves the decision to the
// exact path. The operands' meshes have been built and checked by the caller.
bool FastBoolean(MeshOf<Fast>& A, MeshOf<Fast>& B, const Look& la, const Look& lb, OpType op, MeshData* result) {
  size_t slot = kNoOrigin;
  bool ok = false;
  try {
    ok = Corefine(A, B, op, PMP::parameters::visitor(OriginVisitor<MeshOf<Fast>>(&slot)).throw_on_self_intersection(true));
  } catch (const TimeLimitError&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
  if (!ok) return false;
  RemoveFlatVertices(A, SameLook(la, lb));
  bool rounded = false;
  MeshData r = FromMesh(A, la, lb, &rounded);
  if (!r.tris.empty()) {
    if (!IsClosedOriented(r.tris) || !(SignedVolume(r) > 0)) return false;
    MeshOf<Fast> check;
    DoublesToMesh(r, 0, {0, 0, 0}, check);
    if (PMP::does_self_intersect(check)) return false;
  }
  r.checked = 1;
  *result = std::move(r);
  return true;
}

// The exact-constructions path for one placement of the second operand. false when CGAL
// declines because the result would not be a manifold surface.
bool ExactCorefine(const MeshData& a, const MeshData& b, OpType op, vec3 shift, bool separate, MeshData* result) {
  using Mesh = MeshOf<Exact>;
  Mesh A, B;
  // A kept exact mesh that is not a valid halfedge mesh is not used: its doubles are.
  const bool ea = UsesExact(a) && CGAL::is_valid_polygon_mesh(a.exact->mesh);
  const bool eb = UsesExact(b) && CGAL::is_valid_polygon_mesh(b.exact->mesh);
  const Look la = LookOf(a, ea), lb = LookOf(b, eb);
  size_t slot = kNoOrigin;
  bool movedA = false, movedB = false;
  if (ea) ExactToMesh(*a.exact, 0, {0, 0, 0}, A, separate, &movedA);
  else DoublesToMesh(a, 0, {0, 0, 0}, A, separate);
  if (eb) ExactToMesh(*b.exact, la.numFaces, shift, B, separate, &movedB);
  else DoublesToMesh(b, la.numFaces, shift, B, separate);
  // Corefinement of a mesh that crosses itself is undefined behaviour, so every mesh built
  // here is known to be clean or checked again: moved or separated doubles are new points.
  // Parts moved apart may have been all that crossed.
  // An exact mesh known to be clean is used as it is; any other, and parts moved apart,
  // are checked here, so the corefinement need not check again.
  auto prepare = [&](const MeshData& d, bool usesExact, Mesh& m, bool changed) {
    if (usesExact && !changed && d.exact->clean) return;
    const bool crossing = changed || usesExact ? PMP::does_self_intersect(m) : d.checked == 2;
    if (crossing) Repair(m, &slot);
  };
  const bool moved = shift.x != 0 || shift.y != 0 || shift.z != 0;
  prepare(a, ea, A, ea ? movedA : separate || UsesExact(a));
  prepare(b, eb, B, eb ? movedB : separate || moved || UsesExact(b));
  if (!CGAL::is_valid_polygon_mesh(A) || !CGAL::is_valid_polygon_mesh(B) || !CGAL::is_triangle_mesh(A) ||
      !CGAL::is_triangle_mesh(B) || !CGAL::is_closed(A) || !CGAL::is_closed(B))
    throw KernelError("boolean operand is not a valid closed triangle mesh");

  // The corefinement checks operands of doubles once more (it also refuses parts that only
  // touch, which then get moved apart); on exact meshes whose points carry long
  // constructions that check would be the slowest step, and they are clean or checked above.
  bool ok = false;
  try {
    ok = Corefine(A, B, op, PMP::parameters::visitor(OriginVisitor<Mesh>(&slot)).throw_on_self_intersection(!ea && !eb));
  } catch (const PMP::Corefinement::Self_intersection_exception&) {
    throw KernelError("boolean operand intersects itself");
  }
  if (!ok) return false;
  RemoveFlatVertices(A, SameLook(la, lb));
  bool rounded = false;
  MeshData r = FromMesh(A, la, lb, &rounded);
  if (!r.tris.empty() && !IsClosedOriented(r.tris))
    throw KernelError("boolean result could not be rounded to a closed surface");
  // Unrounded, the result is exactly what CGAL built: free of self-intersections. Rounded,
  // the exact mesh stays until the next boolean has checked the doubles.
  if (!rounded) r.checked = 1;
  else if (!r.tris.empty()) r.exact = KeepExact(std::move(A), la, lb);
  *result = std::move(r);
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
  // Parts of one operand that meet in a point touch themselves, which CGAL can take for a
  // crossing: the next try moves them apart by at most 1e-6 mm. Solids that touch only along
  // an edge have no manifold union, and touching faces can look like a crossing too: moving
  // the second operand by far less than any printable feature makes them overlap or part.
  // The first failure is the one reported.
  const double d = 1e-6;
  const vec3 dir{0.4242640687119285 * d, 0.5656854249492381 * d, 0.7071067811865476 * d};
  auto pinchedExact = [](const MeshData& d) { return UsesExact(d) && !d.exact->clean; };
  const bool pinched = MeetsInAPoint(a) || MeetsInAPoint(b) || pinchedExact(a) || pinchedExact(b);
  const struct {
    vec3 shift;
    bool separate;
  } tries[] = {{{0, 0, 0}, false}, {{0, 0, 0}, true}, {dir, pinched}, {dir * -1.0, pinched}};
  std::string failure;
  for (const auto& t : tries) {
    if (t.separate && !pinched && t.shift == vec3{0, 0, 0}) continue;
    CheckTimeLimit();
    MeshData r;
    try {
      if (!ExactCorefine(a, b, op, t.shift, t.separate, &r)) continue;
    } catch (const TimeLimitError&) {
      throw;
    } catch (const KernelError& e) {
      if (failure.empty()) failure = e.what();
      continue;
    } catch (const std::exception& e) {
      if (failure.empty()) failure = std::string("3D ") + OpName(op) + " failed: " + e.what();
      continue;
    }
    return MakeManifold(std::move(r));
  }
  if (!failure.empty()) throw KernelError(failure);
  throw KernelError(std::string("3D ") + OpName(op) + " has no manifold result (solids touch along an edge)");
}

Manifold TwoOperands(const MeshData& a, const MeshData& b, OpType op) {
  CheckTimeLimit();
  // Both operands' doubles are checked on inexact copies; those copies are also the input
  // of the inexact path.
  MeshOf<Fast> A, B;
  DoublesToMesh(a, 0, {0, 0, 0}, A);
  DoublesToMesh(b, a.tris.size(), {0, 0, 0}, B);
  CheckDoubles(a, A);
  CheckDoubles(b, B);
  if (!ForcedExact() && a.checked == 1 && b.checked == 1) {
    MeshData r;
    if (FastBoolean(A, B, LookOf(a, false), LookOf(b, false), op, &r)) return MakeManifold(std::move(r));
  }
  return ExactBoolean(a, b, op);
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

void Manifold::SetExactBooleans(bool on) { ForcedExact() = on; }
void Manifold::SetTimeLimit(double seconds) {
  Limit().seconds = seconds;
  Limit().deadline = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds > 0 ? seconds : 0));
}
bool Manifold::ExactBooleans() { return ForcedExact(); }

std::shared_ptr<const ExactMesh> TransformExact(const ExactMesh& e, const mat3x4& t, bool reverse) {
  auto out = std::make_shared<ExactMesh>(e);
  for (Vertex v : out->mesh.vertices()) out->mesh.point(v) = Mapped(out->mesh.point(v), t);
  if (reverse) {
    // Reversing keeps the face numbering, so the channels stay with their faces.
    PMP::reverse_face_orientations(out->mesh);
  }
  return out;
}

std::shared_ptr<const ExactMesh> RecolourExact(const ExactMesh& e, int numProp, const Manifold::PropertyFn& f) {
  auto out = std::make_shared<ExactMesh>(e);
  out->numProp = numProp;
  out->faceProps.assign(out->mesh.number_of_faces() * static_cast<size_t>(numProp), 0.0);
  if (!f || numProp <= 0) return out;
  size_t i = 0;
  for (Face face : out->mesh.faces()) {
    vec3 c{0, 0, 0};
    int k = 0;
    for (Vertex v : CGAL::vertices_around_face(out->mesh.halfedge(face), out->mesh)) c = c + Approx(out->mesh.point(v)), ++k;
    const double* old = e.numProp > 0 ? &e.faceProps[i * e.numProp] : nullptr;
    f(&out->faceProps[i * numProp], c * (1.0 / k), old);
    ++i;
  }
  return out;
}

std::shared_ptr<const ExactMesh> ConcatenateExact(const std::vector<const MeshData*>& parts, int numProp) {
  auto out = std::make_shared<ExactMesh>();
  out->numProp = numProp;
  std::vector<CGAL::Bbox_3> boxes;
  for (const MeshData* p : parts) {
    if (!p) continue;
    MeshOf<Exact> m;
    int np = p->numProp;
    const std::vector<double>* props = &p->faceProps;
    if (p->exact) {
      m = p->exact->mesh;
      np = p->exact->numProp;
      props = &p->exact->faceProps;
      out->clean = out->clean && p->exact->clean;
    } else {
      DoublesToMesh(*p, 0, {0, 0, 0}, m);
      out->clean = out->clean && p->checked == 1;
    }
    // The parts' doubles are apart; their exact points must be too (the boxes enclose them).
    if (out->clean) {
      const CGAL::Bbox_3 box = PMP::bbox(m);
      for (const CGAL::Bbox_3& other : boxes)
        if (CGAL::do_overlap(box, other)) out->clean = false;
      boxes.push_back(box);
    }
    const size_t nf = m.number_of_faces();
    CGAL::copy_face_graph(m, out->mesh);
    for (size_t f = 0; f < nf; ++f)
      for (int k = 0; k < numProp; ++k) out->faceProps.push_back(k < np ? (*props)[f * np + k] : 0.0);
  }
  return out;
}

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
    if (op == OpType::Add) return ConcatenateParts({data_, other.data_});
    if (op == OpType::Subtract) return *this;
    return Manifold();
  }
  Manifold prism;
  if (PrismBoolean({data_.get(), other.data_.get()}, op, &prism)) return prism;
  return TwoOperands(*data_, *other.data_, op);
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
    std::vector<std::shared_ptr<const MeshData>> meshes;
    for (const Manifold& m : g.parts) meshes.push_back(m.Data());
    merged.push_back(ConcatenateParts(meshes));
  }
  return Tree(std::move(merged), OpType::Add);
}

}  // namespace kernel
