// Corefinement of two operands, the only translation unit that includes CGAL's mesh
// booleans. Checked doubles in, checked doubles out, by the same code on both kernels: the
// plan keeps an inexact-constructions result when exact predicates find it sound, and
// otherwise takes the exact path. Exact constructions live inside one call, except in a
// result that crosses itself once rounded: it keeps them as its exact form, which the next
// boolean takes where its doubles cross.
// Sections: operand meshes and checks; flat-vertex removal; rounding; one try.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/manifoldness.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/shape_predicates.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/box_intersection_d.h>
#if !defined(VEXA_CGAL_FIXED_ORDER_BOXES) || !defined(VEXA_CGAL_FIXED_ORDER_FACES) || !defined(VEXA_CGAL_FIXED_ORDER_TRIANGULATE)
#error "CGAL's corefinement and triangulate_face headers must be the copies derived by cmake/cgal-fixed-order.cmake"
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "booleans/boolean_stages.h"
#include "booleans/placements.h"
#include "solids/deadline_points.h"
#include "kernel/float_mesh.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "mesh_checks/exact_crossings.h"
#include "mesh_checks/flat_patches.h"
#include "mesh_checks/mesh_topology.h"
#include "mesh_checks/position_index.h"
#include "mesh_checks/result_check.h"
#include "outlines/ears.h"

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

}  // namespace

// The exact solid behind doubles (mesh_data.h): parts side by side, each an exact mesh (a
// boolean's result) or doubles found clean, under an affine map applied exactly.
struct ExactForm {
  struct Mesh {
    std::vector<Exact::Point_3> points;
    std::vector<Tri> tris;
    int numProp = 0;
    std::vector<double> faceProps;
  };
  struct Part {
    std::shared_ptr<const MeshData> doubles;  // or
    std::shared_ptr<const Mesh> mesh;
    mat3x4 map;
  };
  std::vector<Part> parts;
  // Found once, when a boolean first takes it (Materialized): 1 the faces and points below,
  // -1 none to be had.
  mutable int state = 0;
  mutable MeshData faces;
  mutable std::vector<Exact::Point_3> points;
};

namespace {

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

// Carries the source face through splits and copies; colours are constant per source
// face, so this is exact. CGAL copies visitors, hence the shared slot. Its progress calls
// also end a corefinement that runs past the request's time limit.
template <class Mesh>
struct OriginVisitor : PMP::Corefinement::Default_visitor<Mesh> {
  size_t* splitting;
  const char* what;
  OriginVisitor(size_t* slot, const char* w) : splitting(slot), what(w) {}
  void before_subface_creations(Face f, Mesh& m) { *splitting = OriginOf(m, f); }
  void after_subface_created(Face f, Mesh& m) { Origins(m)[f] = *splitting; }
  void after_face_copy(Face src, const Mesh& ms, Face tgt, Mesh& mt) { Origins(mt)[tgt] = OriginOf(ms, src); }
  void progress_filtering_intersections(double) const { CheckTimeLimit(what); }
  void edge_face_intersections_step() const { CheckTimeLimit(what); }
  void intersection_of_coplanar_faces_step() const { CheckTimeLimit(what); }
};

// The channels of the source faces of both operands, numbered as the origins number them.
struct Looks {
  const MeshData& a;
  const MeshData& b;
  int NumProp() const { return std::max(a.numProp, b.numProp); }
  // Channel c of the source face `o`: 0 past that operand's channels, or for no operand.
  double Channel(size_t o, int c) const {
    const size_t na = a.tris.size();
    if (o < na) return c < a.numProp ? a.faceProps[o * a.numProp + c] : 0.0;
    if (o != kNoOrigin && o - na < b.tris.size()) return c < b.numProp ? b.faceProps[(o - na) * b.numProp + c] : 0.0;
    return 0.0;
  }
  // Faces that carry the same channels (an uncoloured pair of operands: all faces).
  bool Same(size_t o1, size_t o2) const {
    for (int c = 0; c < NumProp() && o1 != o2; ++c)
      if (Channel(o1, c) != Channel(o2, c)) return false;
    return true;
  }
};

// `flip` builds every face turned round: an inside-out operand then bounds its volume.
// `at`, if given, holds the exact points that d's doubles round.
template <class Mesh>
bool BuildMesh(const MeshData& d, size_t originBase, vec3 shift, bool flip, Mesh& out,
               const std::vector<typename Mesh::Point>* at = nullptr) {
  using Point = typename Mesh::Point;
  using Size = typename Mesh::size_type;
  out.reserve(Size(d.verts.size()), Size(d.tris.size() * 3 / 2), Size(d.tris.size()));
  std::vector<Vertex> vs;
  vs.reserve(d.verts.size());
  const typename CGAL::Kernel_traits<Point>::Kernel::Vector_3 move(shift.x, shift.y, shift.z);
  for (size_t i = 0; i < d.verts.size(); ++i) {
    const vec3& p = d.verts[i];
    if (!at) vs.push_back(out.add_vertex(Point(p.x + shift.x, p.y + shift.y, p.z + shift.z)));
    else vs.push_back(out.add_vertex(shift == vec3{0, 0, 0} ? (*at)[i] : (*at)[i] + move));
  }
  auto origin = Origins(out);
  for (size_t f = 0; f < d.tris.size(); ++f) {
    const auto& t = d.tris[f];
    Face face = flip ? out.add_face(vs[t[0]], vs[t[2]], vs[t[1]]) : out.add_face(vs[t[0]], vs[t[1]], vs[t[2]]);
    if (face == Mesh::null_face()) return false;
    origin[face] = originBase + f;
  }
  return true;
}

// For each vertex, whether an earlier one lies at its position.
std::vector<char> LaterCopies(const std::vector<vec3>& verts) {
  std::unordered_set<vec3, PositionHash> seen;
  seen.reserve(verts.size());
  std::vector<char> later(verts.size(), 0);
  for (size_t i = 0; i < verts.size(); ++i) later[i] = !seen.insert(verts[i]).second;
  return later;
}

// Two vertices at one position (parts that meet in a point, split apart so that the mesh
// stays a halfedge mesh) make the surface touch itself, which CGAL takes for a
// self-intersection. Every copy after the first moves a step of 1e-6 mm (or four float
// steps at its coordinates, if more) towards the middle of its own fan, but never more than
// a thousandth of its shortest edge, so the parts no longer touch.
void SeparateCoincidentVertices(MeshData& d) {
  const std::vector<char> moves = LaterCopies(d.verts);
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
        shortest[v] = std::fmin(shortest[v], std::sqrt(Dot(e, e)));
      }
    }
  for (uint32_t v = 0; v < d.verts.size(); ++v) {
    if (!moves[v] || count[v] == 0) continue;
    const vec3 dir = sum[v] * (1.0 / count[v]) - d.verts[v];
    const double len = std::sqrt(Dot(dir, dir));
    if (!(len > 0)) continue;
    const vec3& at = d.verts[v];
    const double floats = 4 * FloatStep(std::fmax(std::fabs(at.x), std::fmax(std::fabs(at.y), std::fabs(at.z))));
    const double step = std::fmin(std::fmax(1e-6, floats), 1e-3 * shortest[v]);
    d.verts[v] = d.verts[v] + dir * (step / len);
  }
}

// The doubles of an operand as a closed halfedge mesh, outward. `separate` moves apart the
// parts that meet in one point.
template <class Mesh>
void DoublesToMesh(const MeshData& d, size_t originBase, vec3 shift, Mesh& out, bool separate = false,
                   const std::vector<typename Mesh::Point>* at = nullptr) {
  if (!AllFinite(d.verts)) throw KernelError("boolean operand has a vertex that is not a finite number");
  const bool flip = SignedVolume(d) < 0;
  if (at && !BuildMesh(d, originBase, shift, flip, out, at)) throw KernelError("boolean operand is not a valid closed triangle mesh");
  if (!at && (separate || !BuildMesh(d, originBase, shift, flip, out))) {
    // Parts meeting in one vertex: give each its own copy of it.
    out.clear();
    if (!IsClosedOriented(d.tris)) throw KernelError("boolean operand is not a valid closed triangle mesh");
    MeshData split = CopyOf(d);
    SplitPinchedVertices(split);
    if (separate) SeparateCoincidentVertices(split);
    if (!BuildMesh(split, originBase, shift, flip, out))
      throw KernelError("boolean operand is not a valid closed triangle mesh");
  }
  if (!CGAL::is_closed(out)) throw KernelError("boolean operand is not closed");
}

constexpr const char* kSolidCheck = "checking a solid for self-intersections";

// Whether the doubles still cross once parts meeting in a point are moved apart.
bool SeparatedCrosses(const MeshData& d) {
  MeshOf<Fast> m;
  DoublesToMesh(d, 0, {0, 0, 0}, m, true);
  return CrossesItself(m, kSolidCheck);
}

template <class Point>
vec3 Approx(const Point& p) {
  return {CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())};
}

// Faces of two operands that lie in one plane but for rounding: a boolean's result whose
// new corners on a tilted face were rounded off its plane, or a cut that stops a hair short
// of a face. Corefinement takes them for two surfaces a hair apart and keeps both, as inner
// walls or fins. For doubles the reach is far below the nudges that part touching operands
// (at least four float steps), so no retry is undone.
double DoublesReach(const MeshData& a, const MeshData& b) {
  return 1e-12 * std::fmax(MendingSize(a), MendingSize(b));
}

// An operand given in floats knows its planes no better than its own float steps
// (MeshData::precision): faces that the ends of two such parts put on one plane lie up to
// that far apart, and are one plane within it. A moved operand (a retry's nudge, a few
// float steps) keeps the reach of doubles, so that the move stays.
double CoplanarReach(const MeshData& a, const MeshData& b) {
  return std::fmax(DoublesReach(a, b), std::fmax(a.precision, b.precision));
}

using FaceBox = CGAL::Box_intersection_d::Box_with_info_d<double, 3, uint32_t, CGAL::Box_intersection_d::ID_EXPLICIT>;

template <class Mesh>
std::vector<std::array<vec3, 3>> FaceCorners(const Mesh& m, std::vector<Face>* faces) {
  std::vector<std::array<vec3, 3>> out;
  for (Face f : m.faces()) {
    std::array<vec3, 3> c;
    int k = 0;
    for (Vertex v : CGAL::vertices_around_face(m.halfedge(f), m))
      if (k < 3) c[k++] = Approx(m.point(v));
    out.push_back(c);
    if (faces) faces->push_back(f);
  }
  return out;
}

std::vector<std::array<vec3, 3>> FaceCorners(const MeshData& d) {
  std::vector<std::array<vec3, 3>> out;
  out.reserve(d.tris.size());
  for (const auto& t : d.tris) out.push_back({d.verts[t[0]], d.verts[t[1]], d.verts[t[2]]});
  return out;
}

std::vector<FaceBox> FaceBoxes(const std::vector<std::array<vec3, 3>>& corners, double reach) {
  std::vector<FaceBox> boxes;
  boxes.reserve(corners.size());
  for (uint32_t i = 0; i < corners.size(); ++i) {
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = hi[a] = (&corners[i][0].x)[a];
      for (int k = 1; k < 3; ++k) {
        lo[a] = std::fmin(lo[a], (&corners[i][k].x)[a]);
        hi[a] = std::fmax(hi[a], (&corners[i][k].x)[a]);
      }
      lo[a] -= reach, hi[a] += reach;
    }
    boxes.emplace_back(CGAL::Bbox_3(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]), i);
  }
  return boxes;
}

// A face's normal, its length twice the face's area.
struct FacePlane {
  vec3 n;
  double len;
};

FacePlane PlaneOf(const std::array<vec3, 3>& q) {
  const vec3 n = Cross(q[1] - q[0], q[2] - q[0]);
  return {n, std::sqrt(Dot(n, n))};
}

std::vector<FacePlane> PlanesOf(const std::vector<std::array<vec3, 3>>& corners) {
  std::vector<FacePlane> planes;
  planes.reserve(corners.size());
  for (const auto& q : corners) planes.push_back(PlaneOf(q));
  return planes;
}

// Whether every corner of `p` lies within `reach` of the plane of `q`, the two facing along
// one line: a face lying on the other's plane but for rounding (or exactly on it). With
// `facingOnly`, only faces that face each other count: the walls between two solids of a
// union that touch there.
bool OnPlaneWithin(const std::array<vec3, 3>& p, const FacePlane& pp, const std::array<vec3, 3>& q, const FacePlane& qp,
                   double reach, bool facingOnly) {
  if (!(qp.len > 0)) return false;
  for (const vec3& c : p)
    if (!(std::fabs(Dot(qp.n, c - q[0])) <= reach * qp.len)) return false;
  const double dot = Dot(pp.n, qp.n);
  return pp.len > 0 && (facingOnly ? -dot : std::fabs(dot)) >= (1 - 1e-9) * pp.len * qp.len;
}

bool OnPlaneWithin(const std::array<vec3, 3>& p, const std::array<vec3, 3>& q, double reach, bool facingOnly = false) {
  return OnPlaneWithin(p, PlaneOf(p), q, PlaneOf(q), reach, facingOnly);
}

// The three corners of a triangle, in the mesh's own point type.
template <class Mesh>
auto FacePoints(const Mesh& m, Face f) {
  std::array<typename Mesh::Point, 3> p;
  int k = 0;
  for (Vertex v : CGAL::vertices_around_face(m.halfedge(f), m))
    if (k < 3) p[k++] = m.point(v);
  return p;
}

// Where a corner goes on a plane, or on the line where two planes meet. Square onto it in
// general. Between operands of doubles the reach is a hair (DoublesReach), and the corner
// moves along the axis the plane faces most (for a line: across the axis it runs along
// most), so that one coordinate (two) is new and the others stay the corner's doubles: a
// square move makes all three long rationals, and every exact test on the moved faces (the
// self-intersection test, the corefinement) pays for their length. That move is at most
// sqrt(3) times the square one, and its slide along the plane far below rounding; for an
// operand given in floats the reach is its float steps, where such a slide leaves slivers
// where turned faces meet.
template <class K>
struct Onto {
  using Point = typename K::Point_3;
  using Plane = typename K::Plane_3;
  using FT = typename K::FT;
  bool alongAxis;

  static int Largest(const FT (&v)[3]) {
    int k = 0;
    for (int j = 1; j < 3; ++j)
      if (std::fabs(CGAL::to_double(v[j])) > std::fabs(CGAL::to_double(v[k]))) k = j;
    return k;
  }
  Point OnPlane(const Plane& pl, const Point& p) const {
    if (!alongAxis) return pl.projection(p);
    const FT n[3] = {pl.a(), pl.b(), pl.c()}, x[3] = {p.x(), p.y(), p.z()};
    const int k = Largest(n);
    FT q[3] = {x[0], x[1], x[2]}, rest = pl.d();
    for (int j = 0; j < 3; ++j)
      if (j != k) rest += n[j] * x[j];
    q[k] = -rest / n[k];
    return Point(q[0], q[1], q[2]);
  }
  // The line where u and v meet, if they do in one.
  static std::optional<typename K::Line_3> LineOf(const Plane& u, const Plane& v) {
    const auto x = CGAL::intersection(u, v);
    const auto* line = x ? boost::get<typename K::Line_3>(&*x) : nullptr;
    return line ? std::optional<typename K::Line_3>(*line) : std::nullopt;
  }
  Point OnLine(const Plane& u, const Plane& v, const typename K::Line_3& line, const Point& p) const {
    if (!alongAxis) return line.projection(p);
    const FT a[3] = {u.a(), u.b(), u.c()}, b[3] = {v.a(), v.b(), v.c()};
    const FT dir[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const int k = Largest(dir), i = (k + 1) % 3, j = (k + 2) % 3;
    if (CGAL::is_zero(dir[k])) return line.projection(p);
    const FT x[3] = {p.x(), p.y(), p.z()};
    // a[i] qi + a[j] qj = ru and b[i] qi + b[j] qj = rv, of determinant dir[k].
    const FT ru = -(u.d() + a[k] * x[k]), rv = -(v.d() + b[k] * x[k]);
    FT q[3];
    q[k] = x[k];
    q[i] = (ru * b[j] - rv * a[j]) / dir[k];
    q[j] = (a[i] * rv - b[i] * ru) / dir[k];
    return Point(q[0], q[1], q[2]);
  }
};

// Whether q lies within twice the reach of p.
template <class Point>
bool Near(const Point& p, const Point& q, double reach) {
  const vec3 d = Approx(q) - Approx(p);
  return d.x * d.x + d.y * d.y + d.z * d.z <= 4 * reach * reach;
}

// Puts the corners of A's faces that lie within `reach` of the plane of a face of B (and
// overlap it) onto that plane, by exact constructions, so that corefinement finds the faces
// coplanar and merges them. A corner that already lies exactly on such a face's plane stays
// (it is where the other face is right); a corner wanted on two or three planes goes to
// their common line or point. Where those lie further than twice the reach, the planes are
// faces of B a hair out of one plane (a boolean's result, its corners rounded): the corner
// goes onto the first of them it lies within twice the reach of, so that it meets B's
// surface at least there. Faces with `facingOnly`: those that face each other.
// `planesB` holds the plane of each face of B once it is needed (given ones are taken as
// they are); `planesA`, if given, receives the plane of each face of A whose three corners
// now lie on one of them. A later call that snaps B onto A takes those in place of planes
// through the moved corners: the same planes, but through corners of doubles, so the
// rationals of the points put onto them stay short. Returns how many corners moved.
template <class Mesh>
using PlanesOfMesh = std::vector<std::optional<typename CGAL::Kernel_traits<typename Mesh::Point>::Kernel::Plane_3>>;

template <class Mesh>
size_t SnapOntoPlanes(Mesh& A, const Mesh& B, double reach, bool facingOnly, PlanesOfMesh<Mesh>& planesB,
                      PlanesOfMesh<Mesh>* planesA, Onto<typename CGAL::Kernel_traits<typename Mesh::Point>::Kernel> onto) {
  using Point = typename Mesh::Point;
  using K = typename CGAL::Kernel_traits<Point>::Kernel;
  std::vector<Face> facesA, facesB;
  const auto ca = FaceCorners(A, &facesA), cb = FaceCorners(B, &facesB);
  planesB.resize(facesB.size());
  auto planeOf = [&](uint32_t fb) -> const typename K::Plane_3& {
    if (!planesB[fb]) {
      const auto q = FacePoints(B, facesB[fb]);
      planesB[fb].emplace(q[0], q[1], q[2]);
    }
    return *planesB[fb];
  };
  std::vector<FaceBox> ba = FaceBoxes(ca, reach), bb = FaceBoxes(cb, reach);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  CGAL::box_intersection_d<CGAL::Sequential_tag>(
      ba.begin(), ba.end(), bb.begin(), bb.end(),
      [&](const FaceBox& x, const FaceBox& y) {
        if (OnPlaneWithin(ca[x.info()], cb[y.info()], reach, facingOnly)) pairs.push_back({x.info(), y.info()});
      },
      std::ptrdiff_t(10));
  if (pairs.empty()) return 0;
  std::sort(pairs.begin(), pairs.end());
  // For each corner of A: the faces of B whose plane it should lie on, and the face of B
  // on whose plane it lies exactly already, if any.
  std::map<Vertex, std::vector<uint32_t>> wanted;
  std::map<Vertex, uint32_t> anchored, lies;  // lies: the face of B whose plane it lies on now
  for (const auto& [fa, fb] : pairs)
    for (Vertex v : CGAL::vertices_around_face(A.halfedge(facesA[fa]), A)) {
      if (planeOf(fb).has_on(A.point(v))) anchored.emplace(v, fb);
      else wanted[v].push_back(fb);
    }
  size_t moved = 0;
  for (auto& [v, faces] : wanted) {
    if (anchored.count(v)) continue;
    // Distinct planes only: a face coplanar with an earlier one adds nothing.
    std::vector<uint32_t> distinct;
    for (uint32_t fb : faces) {
      const auto q = FacePoints(B, facesB[fb]);
      bool known = false;
      for (uint32_t d : distinct) known = known || (planeOf(d).has_on(q[0]) && planeOf(d).has_on(q[1]) && planeOf(d).has_on(q[2]));
      if (!known) distinct.push_back(fb);
    }
    const Point p = A.point(v);
    Point to;
    bool ok = false;
    if (distinct.size() == 1) {
      to = onto.OnPlane(planeOf(distinct[0]), p), ok = true;
      lies[v] = distinct[0];
    } else if (distinct.size() == 2) {
      if (const auto line = onto.LineOf(planeOf(distinct[0]), planeOf(distinct[1])))
        to = onto.OnLine(planeOf(distinct[0]), planeOf(distinct[1]), *line, p), ok = true;
    } else if (distinct.size() == 3) {
      const auto x = CGAL::intersection(planeOf(distinct[0]), planeOf(distinct[1]), planeOf(distinct[2]));
      if (x) {
        if (const auto* pt = boost::get<Point>(&*x)) to = *pt, ok = true;
      }
    }
    auto near = [&](const Point& q) { return Near(p, q, reach); };
    if (!ok || !near(to)) {
      ok = false;
      lies.erase(v);
      for (uint32_t d : distinct) {
        if (ok) break;
        const Point q = onto.OnPlane(planeOf(d), p);
        if (near(q)) to = q, ok = true, lies[v] = d;
      }
    }
    if (!ok) continue;
    A.point(v) = to;
    ++moved;
  }
  if (planesA) {
    for (const auto& [v, fb] : anchored) lies.emplace(v, fb);
    planesA->assign(facesA.size(), std::nullopt);
    for (size_t i = 0; i < facesA.size(); ++i) {
      const auto h = A.halfedge(facesA[i]);
      const Vertex c[3] = {A.source(h), A.target(h), A.target(A.next(h))};
      const auto first = lies.find(c[0]);
      if (first == lies.end()) continue;
      bool on = true;
      for (int k = 1; k < 3 && on; ++k) {
        const auto it = lies.find(c[k]);
        on = it != lies.end() && (it->second == first->second || planeOf(first->second).has_on(A.point(c[k])));
      }
      if (on) (*planesA)[i] = planeOf(first->second);
    }
  }
  return moved;
}

// Of two faces with two corners in common, whether their third corners lie on one side of
// that edge, seen along `n`.
bool SameSideOfSharedEdge(const std::array<vec3, 3>& x, const std::array<vec3, 3>& y, const vec3& n) {
  auto in = [](const vec3& p, const std::array<vec3, 3>& t) { return p == t[0] || p == t[1] || p == t[2]; };
  vec3 e[2], u{}, w{};
  int k = 0;
  for (const vec3& p : x) {
    if (!in(p, y)) u = p;
    else if (k < 2) e[k++] = p;
  }
  for (const vec3& p : y)
    if (!in(p, x)) w = p;
  const vec3 d = e[1] - e[0];
  return Dot(Cross(d, u - e[0]), n) * Dot(Cross(d, w - e[0]), n) > 0;
}

// Faces of both operands that lie on one plane but for rounding, taken as regions: each
// operand's faces joined across their edges where they lie on one plane within `reach`
// (a quad of a turned solid, or two solids' tops united, is a hair out of one plane), and
// regions of the two operands joined where their faces do (with `facingOnly`, only where
// they face each other) and are not yet on one plane. Each such region takes one exact
// plane, that of its largest face of B, and every corner of those regions goes onto the
// planes of the regions it lies in (one, the line of two, the point of three), so that
// corefinement finds the faces coplanar. With `keepExact` such a corner also stays on the
// planes of its other faces that lie exactly on a face of the other operand (a bottom both
// share): moved off them, those faces part from the other's by a hair, and corefinement
// can find no manifold result there. A plane that would move a corner further than twice
// the reach is left out for it. Returns how many corners moved.
template <class Mesh>
size_t FlattenSharedPlanes(Mesh& A, Mesh& B, double reach, bool facingOnly,
                           Onto<typename CGAL::Kernel_traits<typename Mesh::Point>::Kernel> onto, bool keepExact = false) {
  using Point = typename Mesh::Point;
  using K = typename CGAL::Kernel_traits<Point>::Kernel;
  Mesh* meshes[2] = {&A, &B};
  std::vector<Face> faces[2];
  std::vector<std::array<vec3, 3>> corners[2];
  std::vector<FacePlane> planes[2];
  for (int m = 0; m < 2; ++m) corners[m] = FaceCorners(*meshes[m], &faces[m]), planes[m] = PlanesOf(corners[m]);
  const size_t na = faces[0].size(), n = na + faces[1].size();
  auto at = [&](int m, Face f) { return static_cast<uint32_t>((m ? na : 0) + size_t(f)); };
  for (int m = 0; m < 2; ++m)
    for (size_t i = 0; i < faces[m].size(); ++i)
      if (size_t(faces[m][i]) != i) return 0;  // a mesh with removed faces: numbered otherwise
  // Pairs across the operands first: without any, nothing moves. Faces that lie exactly
  // on one plane need no move, nor faces that share an edge and lie on either side of it
  // (the halves of a quad both operands cut alike meet only there). Faces that share an
  // edge on the same side of it overlap: a cut's face split at a corner rounded off the
  // other's edge, which would stay as a fin of two walls facing each other.
  std::vector<FaceBox> ba = FaceBoxes(corners[0], reach), bb = FaceBoxes(corners[1], reach);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::vector<char> exactly[2] = {std::vector<char>(faces[0].size(), 0), std::vector<char>(faces[1].size(), 0)};
  CGAL::box_intersection_d<CGAL::Sequential_tag>(
      ba.begin(), ba.end(), bb.begin(), bb.end(),
      [&](const FaceBox& x, const FaceBox& y) {
        const auto &cx = corners[0][x.info()], &cy = corners[1][y.info()];
        const FacePlane &px0 = planes[0][x.info()], &py0 = planes[1][y.info()];
        if (!(OnPlaneWithin(cx, px0, cy, py0, reach, facingOnly) && OnPlaneWithin(cy, py0, cx, px0, reach, facingOnly))) return;
        int common = 0;
        for (const vec3& p : cx) common += p == cy[0] || p == cy[1] || p == cy[2];
        if (common == 2 && !SameSideOfSharedEdge(cx, cy, py0.n)) return;
        const auto px = FacePoints(A, faces[0][x.info()]), py = FacePoints(B, faces[1][y.info()]);
        bool off = false;
        for (int k = 0; k < 3 && !off; ++k)
          off = !CGAL::coplanar(py[0], py[1], py[2], px[k]) || !CGAL::coplanar(px[0], px[1], px[2], py[k]);
        if (off) pairs.push_back({x.info(), y.info()});
        else exactly[0][x.info()] = exactly[1][y.info()] = 1;
      },
      std::ptrdiff_t(10));
  if (pairs.empty()) return 0;
  std::sort(pairs.begin(), pairs.end());
  VertexSets regions(n);
  for (int m = 0; m < 2; ++m) {
    const Mesh& M = *meshes[m];
    for (Face f : faces[m])
      for (auto h : CGAL::halfedges_around_face(M.halfedge(f), M)) {
        const Face g = M.face(M.opposite(h));
        if (g == Mesh::null_face() || !(f < g)) continue;
        const auto &cf = corners[m][size_t(f)], &cg = corners[m][size_t(g)];
        const FacePlane &pf = planes[m][size_t(f)], &pg = planes[m][size_t(g)];
        if (Dot(pf.n, pg.n) > 0 && OnPlaneWithin(cf, pf, cg, pg, reach, false) && OnPlaneWithin(cg, pg, cf, pf, reach, false))
          regions.Join(at(m, f), at(m, g));
      }
  }
  std::vector<char> shared(n, 0);
  for (const auto& [x, y] : pairs) regions.Join(x, static_cast<uint32_t>(na + y));
  for (const auto& [x, y] : pairs) shared[regions.Find(x)] = 1;
  // The plane of each shared region: its largest face of B.
  std::vector<uint32_t> best(n, UINT32_MAX);
  std::vector<double> bestArea(n, -1);
  for (size_t i = 0; i < faces[1].size(); ++i) {
    const uint32_t r = regions.Find(static_cast<uint32_t>(na + i));
    if (!shared[r]) continue;
    const double ar = Dot(planes[1][i].n, planes[1][i].n);
    if (ar > bestArea[r]) bestArea[r] = ar, best[r] = static_cast<uint32_t>(i);
  }
  std::map<uint32_t, typename K::Plane_3> planeOf;
  for (uint32_t r = 0; r < n; ++r) {
    if (!shared[r] || best[r] == UINT32_MAX) continue;
    const auto q = FacePoints(B, faces[1][best[r]]);
    planeOf.emplace(r, typename K::Plane_3(q[0], q[1], q[2]));
  }
  size_t moved = 0;
  for (int m = 0; m < 2; ++m) {
    Mesh& M = *meshes[m];
    std::vector<std::pair<Vertex, Point>> targets;
    for (Vertex v : M.vertices()) {
      if (M.halfedge(v) == Mesh::null_halfedge()) continue;
      std::vector<uint32_t> rs;
      std::vector<Face> kept;  // its faces outside those regions that match the other's exactly
      for (auto h : CGAL::halfedges_around_target(M.halfedge(v), M)) {
        const Face f = M.face(h);
        if (f == Mesh::null_face()) continue;
        const uint32_t r = regions.Find(at(m, f));
        if (planeOf.count(r)) {
          if (std::find(rs.begin(), rs.end(), r) == rs.end()) rs.push_back(r);
        } else if (keepExact && exactly[m][size_t(f)]) {
          kept.push_back(f);
        }
      }
      if (rs.empty()) continue;
      std::sort(rs.begin(), rs.end());
      std::sort(kept.begin(), kept.end());
      // The regions' planes first, then those of the kept faces not on them, each once.
      std::vector<typename K::Plane_3> pls;
      for (uint32_t r : rs) pls.push_back(planeOf.at(r));
      for (Face f : kept) {
        const auto q = FacePoints(M, f);
        bool known = false;
        for (const auto& pl : pls) known = known || (pl.has_on(q[0]) && pl.has_on(q[1]) && pl.has_on(q[2]));
        if (!known) pls.emplace_back(q[0], q[1], q[2]);
      }
      const Point p = M.point(v);
      auto near = [&](const Point& q) { return Near(p, q, reach); };
      // The planes taken one by one: a plane whose meeting with the ones before lies
      // further than the reach (planes through nearly one line) adds nothing.
      int kind = 0;  // 1 plane, 2 line, 3 point
      typename K::Plane_3 plane;
      typename K::Line_3 line;
      Point to;
      for (const auto& pl : pls) {
        if (kind == 0) {
          plane = pl, kind = 1;
        } else if (kind == 1) {
          const auto l = onto.LineOf(plane, pl);
          if (!l) continue;
          const Point q = onto.OnLine(plane, pl, *l, p);
          if (near(q)) line = *l, to = q, kind = 2;
        } else if (kind == 2) {
          const auto x = CGAL::intersection(line, pl);
          if (!x) continue;
          if (const auto* q = boost::get<Point>(&*x))
            if (near(*q)) to = *q, kind = 3;
        }
        // A point: a further plane through it adds nothing, one off it is left.
      }
      if (kind == 1) to = onto.OnPlane(plane, p);
      if (!near(to)) continue;
      if (to != p) targets.push_back({v, to});
    }
    for (const auto& [v, to] : targets) M.point(v) = to, ++moved;
  }
  return moved;
}

// A quad of four corners that both operands share, cut along one diagonal in A and along
// the other in B: rounded a hair off its plane, the quad is two different pairs of faces
// with a thin wedge between them, which corefinement keeps as walls inside or as a fin.
// Where the four corners lie on one plane within `reach` and the quad is convex there, A's
// diagonal is turned to B's, so that the faces coincide exactly; the surface moves by the
// wedge only. Faces of different looks are left. Each entry: A's two faces and their new
// corners.
struct DiagonalTurn {
  uint32_t f1, f2;
  Tri t1, t2;
};

std::vector<DiagonalTurn> MatchDiagonals(const MeshData& a, const MeshData& b, double reach) {
  std::vector<DiagonalTurn> out;
  if (a.tris.empty() || b.tris.empty()) return out;
  auto key = [](uint32_t u, uint32_t v) { return u < v ? (uint64_t(u) << 32 | v) : (uint64_t(v) << 32 | u); };
  // The faces on each edge, by the edge's directed first use.
  auto edgeFaces = [&](const MeshData& d) {
    std::unordered_map<uint64_t, std::array<uint32_t, 3>> e;  // two faces, and how many
    e.reserve(d.tris.size() * 2);
    for (uint32_t f = 0; f < d.tris.size(); ++f)
      for (int k = 0; k < 3; ++k) {
        auto& slot = e.try_emplace(key(d.tris[f][k], d.tris[f][(k + 1) % 3]), std::array<uint32_t, 3>{0, 0, 0}).first->second;
        if (slot[2] < 2) slot[slot[2]] = f;
        ++slot[2];
      }
    return e;
  };
  std::unordered_map<vec3, uint32_t, PositionHash> idA;
  idA.reserve(a.verts.size());
  for (uint32_t i = 0; i < a.verts.size(); ++i) idA.emplace(a.verts[i], i);
  // Only edges of B whose ends A has too can be a shared quad's diagonal.
  std::vector<uint32_t> inA(b.verts.size(), UINT32_MAX);
  size_t shared = 0;
  for (uint32_t i = 0; i < b.verts.size(); ++i) {
    const auto it = idA.find(b.verts[i]);
    if (it != idA.end()) inA[i] = it->second, ++shared;
  }
  if (shared < 4) return out;
  const auto ea = edgeFaces(a), eb = edgeFaces(b);
  auto third = [](const Tri& t, uint32_t u, uint32_t v) {
    for (uint32_t x : t)
      if (x != u && x != v) return x;
    return UINT32_MAX;
  };
  auto normal = [](const vec3& p, const vec3& q, const vec3& r) { return Cross(q - p, r - p); };
  std::vector<char> used(a.tris.size(), 0);
  // In B's face order, so that the turns do not depend on the hash maps' order.
  for (uint32_t g = 0; g < b.tris.size(); ++g)
    for (int k = 0; k < 3; ++k) {
      const uint32_t u = b.tris[g][k], v = b.tris[g][(k + 1) % 3];
      if (u > v) continue;  // each edge once
      const auto be = eb.find(key(u, v));
      if (be == eb.end() || be->second[2] != 2) continue;
      const uint32_t w = third(b.tris[be->second[0]], u, v), x = third(b.tris[be->second[1]], u, v);
      if (w == UINT32_MAX || x == UINT32_MAX) continue;
      const uint32_t au = inA[u], av = inA[v], aw = inA[w], ax = inA[x];
      if (au == UINT32_MAX || av == UINT32_MAX || aw == UINT32_MAX || ax == UINT32_MAX) continue;
      // A cuts the quad along w-x and has no edge u-v.
      const auto ae = ea.find(key(aw, ax));
      if (ae == ea.end() || ae->second[2] != 2 || ea.count(key(au, av))) continue;
      uint32_t f1 = ae->second[0], f2 = ae->second[1];
      if (used[f1] || used[f2]) continue;
      const uint32_t p1 = third(a.tris[f1], aw, ax), p2 = third(a.tris[f2], aw, ax);
      if (!((p1 == au && p2 == av) || (p1 == av && p2 == au))) continue;
      bool same = true;
      for (int c = 0; c < a.numProp && same; ++c) same = a.faceProps[f1 * a.numProp + c] == a.faceProps[f2 * a.numProp + c];
      if (!same) continue;
      // f1 as (s, t, p), f2 as (t, s, q).
      Tri t1 = a.tris[f1];
      while (!(t1[2] == p1)) t1 = {t1[1], t1[2], t1[0]};
      const uint32_t s = t1[0], t = t1[1], p = p1, q = p2;
      const vec3 &S = a.verts[s], &T = a.verts[t], &P = a.verts[p], &Q = a.verts[q];
      const vec3 n1 = normal(S, T, P), n2 = normal(T, S, Q);
      const double l1 = std::sqrt(Dot(n1, n1)), l2 = std::sqrt(Dot(n2, n2));
      if (!(l1 > 0 && l2 > 0)) continue;
      // One plane within the reach: each of the two far corners from the other's face.
      if (!(std::fabs(Dot(n1, Q - S)) <= reach * l1 && std::fabs(Dot(n2, P - S)) <= reach * l2)) continue;
      const Tri n1t{p, s, q}, n2t{q, t, p};
      const vec3 m1 = normal(P, S, Q), m2 = normal(Q, T, P), old = n1 * (1 / l1) + n2 * (1 / l2);
      const double k1 = std::sqrt(Dot(m1, m1)), k2 = std::sqrt(Dot(m2, m2)), lo = std::sqrt(Dot(old, old));
      // Convex there: both new faces turn the way the old ones did.
      if (!(k1 > 0 && k2 > 0 && Dot(m1, old) >= 0.999 * k1 * lo && Dot(m2, old) >= 0.999 * k2 * lo)) continue;
      used[f1] = used[f2] = 1;
      out.push_back({f1, f2, n1t, n2t});
    }
  return out;
}

template <class Mesh>
struct FanVisitor : PMP::Triangulate_faces::Default_visitor<Mesh> {
  using Map = decltype(Origins(std::declval<Mesh&>()));
  Map origin;
  size_t value;
  FanVisitor(Map o, size_t v) : origin(o), value(v) {}
  void after_subface_created(Face f) { origin[f] = value; }
};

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
  std::vector<CGAL::Bbox_3> boxes;  // each surely holds its point
  for (auto hc : hs) {
    pts.push_back(m.point(m.target(hc)));
    approx.push_back(Approx(pts.back()));
    boxes.push_back(pts.back().bbox());
  }
  auto minAngleCos = [&](size_t a, size_t b, size_t c) {
    // The largest cosine among the corners: smaller is better shaped.
    auto cosAt = [&](size_t p, size_t q, size_t r) {
      const vec3 u = approx[q] - approx[p], w = approx[r] - approx[p];
      const double d = std::sqrt(Dot(u, u) * Dot(w, w));
      return d > 0 ? Dot(u, w) / d : 1.0;
    };
    return std::max({cosAt(a, b, c), cosAt(b, c, a), cosAt(c, a, b)});
  };
  // A point whose box lies wholly outside the triangle's box is outside the closed triangle,
  // so it is strictly outside one of its edges: the exact tests would say so too.
  auto outsideBox = [&](size_t a, size_t b, size_t c, size_t q) {
    return !CGAL::do_overlap(boxes[q], boxes[a] + boxes[b] + boxes[c]);
  };
  // Plan all cuts first so that a failure leaves the mesh untouched.
  std::vector<std::array<size_t, 3>> ears;
  auto turn = [&](size_t a, size_t b, size_t c) { return CGAL::coplanar_orientation(pts[a], pts[b], pts[c]); };
  auto anyEdge = [](size_t, size_t) { return true; };
  if (!CutEars(n, side, turn, outsideBox, anyEdge, minAngleCos, &ears)) return false;
  ears.pop_back();  // the last ear is what is left of the face
  // Apply: cutting corner b joins its neighbours a and c; the new halfedge a->c stays on the
  // rest of the face.
  std::vector<size_t> prev(n), next(n);
  for (size_t i = 0; i < n; ++i) prev[i] = (i + n - 1) % n, next[i] = (i + 1) % n;
  std::vector<Halfedge> into(hs);  // current halfedge of the face ending at corner i
  for (const auto& ear : ears) {
    const size_t b = ear[1], a = prev[b], c = next[b];
    const auto h3 = CGAL::Euler::split_face(into[a], into[c], m);
    origin[m.face(h3)] = o;
    origin[m.face(m.opposite(h3))] = o;
    into[c] = h3;
    next[a] = c;
    prev[c] = a;
  }
  return true;
}

double ToDouble(double x, bool*) { return x; }
double ToDouble(const Exact::FT& x, bool* rounded) {
  const auto& app = x.approx();
  if (app.inf() == app.sup()) return app.inf();
  *rounded = true;
  CGAL::exact(x);
  return CGAL::to_double(x.approx());
}

// The vertices that share their point with another: where parts of the surface meet, each
// part with its own copy (corefinement builds them so, and duplicate_non_manifold_vertices
// splits the rest).
template <class Mesh>
std::unordered_set<Vertex> Meeting(const Mesh& m) {
  std::unordered_map<vec3, std::vector<Vertex>, PositionHash> at;
  bool rounded = false;
  for (Vertex v : m.vertices()) {
    const auto& p = m.point(v);
    // + 0.0: a zero and a negative zero are one point.
    at[{ToDouble(p.x(), &rounded) + 0.0, ToDouble(p.y(), &rounded) + 0.0, ToDouble(p.z(), &rounded) + 0.0}].push_back(v);
  }
  std::unordered_set<Vertex> out;
  for (const auto& [pos, vs] : at)
    for (size_t i = 0; i < vs.size(); ++i)
      for (size_t j = i + 1; j < vs.size(); ++j)
        if (m.point(vs[i]) == m.point(vs[j])) out.insert(vs[i]), out.insert(vs[j]);
  return out;
}

// Corefinement keeps every point where two coplanar faces' edges crossed, and repeated
// booleans on flat parts (copies of one part side by side) pile them up. A vertex whose
// faces all lie in one plane, facing the same way and looking the same, is taken out and
// its fan retriangulated; the surface does not move. Every decision is an exact predicate.
// Vertices in `keep` stay: the copies of a point where parts meet, each in its own fan.
// Taken out of a flat fan, such a point would leave the other part touching that fan's
// faces off any corner of theirs, which is a crossing.
template <class Mesh>
void RemoveFlatVertices(Mesh& m, const Looks& looks, const std::unordered_set<Vertex>& keep) {
  using Point = typename Mesh::Point;
  auto origin = Origins(m);
  std::vector<Vertex> link;
  std::vector<Face> fan;
  std::vector<Vertex> todo(m.vertices().begin(), m.vertices().end());
  for (Vertex v : todo) {
    if (m.is_removed(v) || keep.count(v)) continue;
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
    if (!std::all_of(fan.begin(), fan.end(), [&](Face f) { return looks.Same(o0, origin[f]); })) continue;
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
      const vec3 n = Cross(u, w);
      const double len = std::sqrt(Dot(n, n));
      ok = len > 0;
      normals[i] = n * (1 / len);
    }
    for (size_t i = 0; i < k && ok; ++i) {
      const vec3 &p = normals[i], &q = normals[(i + 1) % k];
      ok = Dot(p, q) >= 0.999999;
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

// Rounds the result to doubles. Points that round to the same position are joined, unless
// that breaks the surface; then every exact vertex keeps its own.
template <class Mesh>
MeshData FromMesh(const Mesh& m, const Looks& looks, bool* rounded) {
  std::vector<vec3> exactVerts;
  std::vector<uint32_t> idOf(m.number_of_vertices() + m.number_of_removed_vertices());
  for (Vertex v : m.vertices()) {
    const auto& p = m.point(v);
    idOf[v] = static_cast<uint32_t>(exactVerts.size());
    exactVerts.push_back({ToDouble(p.x(), rounded), ToDouble(p.y(), rounded), ToDouble(p.z(), rounded)});
  }

  std::vector<Tri> tris;
  std::vector<size_t> origins;
  tris.reserve(m.number_of_faces());
  for (Face f : m.faces()) {
    Tri t;
    int k = 0;
    for (Vertex v : CGAL::vertices_around_face(m.halfedge(f), m)) {
      if (k < 3) t[k] = idOf[v];
      ++k;
    }
    if (k != 3) throw KernelError("boolean produced a face that is not a triangle");
    tris.push_back(t);
    origins.push_back(OriginOf(m, f));
  }

  std::unordered_map<vec3, uint32_t, PositionHash> byPos;
  std::vector<uint32_t> joined(exactVerts.size());
  for (uint32_t i = 0; i < exactVerts.size(); ++i) joined[i] = byPos.emplace(exactVerts[i], i).first->second;
  std::vector<Tri> merged;
  std::vector<size_t> mergedOrigins;
  for (size_t f = 0; f < tris.size(); ++f) {
    Tri t{joined[tris[f][0]], joined[tris[f][1]], joined[tris[f][2]]};
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) continue;
    merged.push_back(t);
    mergedOrigins.push_back(origins[f]);
  }
  if (byPos.size() < exactVerts.size() && !merged.empty() && IsClosedOriented(merged)) {
    tris.swap(merged);
    origins.swap(mergedOrigins);
  }

  MeshData out;
  out.verts = std::move(exactVerts);
  out.tris = std::move(tris);
  out.numProp = looks.NumProp();
  out.faceProps.resize(out.tris.size() * out.numProp);
  for (size_t f = 0; f < out.tris.size(); ++f)
    for (int c = 0; c < out.numProp; ++c) out.faceProps[f * out.numProp + c] = looks.Channel(origins[f], c);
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

// Flips slivers whose corner lies within `tol` of the edge across it, until none is left
// or a few rounds made no progress.
void FlipNearCaps(MeshData& w, double tol) {
  auto nearLine = [tol](const vec3& a, const vec3& b, const vec3& c) {
    // Distance of each corner from the line through the other two, against the longest edge.
    const vec3 corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
      const vec3 &p = corners[i], &q = corners[(i + 1) % 3], &m = corners[(i + 2) % 3];
      const vec3 e = q - p, d = m - p;
      const double len2 = Dot(e, e);
      if (!(len2 > 0)) return true;
      if (Dot(Cross(e, d), Cross(e, d)) / len2 <= tol * tol) return true;
    }
    return false;
  };
  auto between = [](const vec3& a, const vec3& m, const vec3& b) {
    const vec3 e = b - a, d = m - a;
    return Dot(e, d) > 0 && Dot(e, d) < Dot(e, e);
  };
  for (int round = 0; round < 4; ++round)
    if (FlipCaps(w, nearLine, between) == 0) break;
}

// The corefined mesh as the exact solid its rounded doubles stand for.
std::shared_ptr<const ExactForm> FormOf(const MeshOf<Exact>& m, const Looks& looks) {
  auto mesh = std::make_shared<ExactForm::Mesh>();
  std::vector<uint32_t> id(m.number_of_vertices() + m.number_of_removed_vertices());
  for (Vertex v : m.vertices()) {
    id[v] = static_cast<uint32_t>(mesh->points.size());
    m.point(v).exact();  // kept alone, without the constructions it came from
    mesh->points.push_back(m.point(v));
  }
  mesh->numProp = looks.NumProp();
  for (Face f : m.faces()) {
    Tri t;
    int k = 0;
    for (Vertex v : CGAL::vertices_around_face(m.halfedge(f), m))
      if (k < 3) t[k++] = id[v];
    mesh->tris.push_back(t);
    for (int c = 0; c < mesh->numProp; ++c) mesh->faceProps.push_back(looks.Channel(OriginOf(m, f), c));
  }
  auto form = std::make_shared<ExactForm>();
  form->parts.push_back({nullptr, std::move(mesh), mat3x4{}});
  return form;
}

// The corefined mesh as checked doubles. Parts that meet in one vertex get a copy each
// first, so that removing a flat vertex never takes one that another fan still uses.
// Declined when the doubles are not a closed, outward surface free of self-intersections;
// doubles whose only contacts are parts meeting in a point are kept, marked as touching.
template <class Mesh>
Corefined Finish(Mesh& A, const Looks& looks) {
  PMP::duplicate_non_manifold_vertices(A);
  RemoveFlatVertices(A, looks, Meeting(A));
  // With inexact constructions CGAL still finds the new points exactly and decides on those,
  // then hands them over rounded to doubles: that result is the exact one rounded, and is
  // mended as the exact path mends its rounding, so a hair between new points needs no
  // second corefinement.
  constexpr bool inexact = std::is_same<typename Mesh::Point, Fast::Point_3>::value;
  bool rounded = inexact;
  MeshData r = FromMesh(A, looks, &rounded);
  r.precision = std::fmax(looks.a.precision, looks.b.precision);
  DropThinParts(r, kResolution);
  if (r.tris.empty()) return {Corefined::Done, std::move(r), ""};
  if (!IsClosedOriented(r.tris)) return {Corefined::Declined, {}, "boolean result could not be rounded to a closed surface"};
  if (!(SignedVolume(r) > 0)) return {Corefined::Declined, {}, "boolean result is inside out"};
  r.checked = CheckResultAgainstOperands(r, looks.a, looks.b, inexact);  // unknown: left to the full check
  if (AcceptedAsClean(r)) return {Corefined::Done, std::move(r), ""};
  if (rounded) {
    // Points that lay a hair apart, joined.
    MeshData w = CopyOf(r);
    if (WeldCloseVertices(w, 1e-10 * MendingSize(r)) > 0 && !w.tris.empty() && IsClosedOriented(w.tris)) {
      SplitPinchedVertices(w);
      if (AcceptedAsSolid(w)) return {Corefined::Done, std::move(w), ""};
    }
    if (RepairRounding(r, &w)) return {Corefined::Done, std::move(w), ""};
  }
  // Kept beside the refusal, with its verdict: the plan may still take it (boolean_stages.h).
  r.checked = Verdict::Crossing;
  r.roundedCrossing = true;
  if constexpr (!inexact) r.exact = FormOf(A, looks);
  return {Corefined::Declined, std::move(r), "boolean result crosses itself once rounded to doubles"};
}

template <class Mesh, class NP>
bool Compute(Mesh& A, Mesh& B, OpType op, const NP& np) {
  auto none = PMP::parameters::default_values();
  const auto npA = np.vertex_point_map(DeadlinePointsOf(A, OpName(op)));
  const auto npB = PMP::parameters::vertex_point_map(DeadlinePointsOf(B, OpName(op)));
  switch (op) {
    case OpType::Add: return PMP::corefine_and_compute_union(A, B, A, npA, npB, none);
    case OpType::Subtract: return PMP::corefine_and_compute_difference(A, B, A, npA, npB, none);
    case OpType::Intersect: return PMP::corefine_and_compute_intersection(A, B, A, npA, npB, none);
  }
  return false;
}

// The points of `f` exactly, with its faces and looks in `out` (the points rounded): false
// where a part's doubles are not clean.
bool Materialize(const ExactForm& f, MeshData& out, std::vector<Exact::Point_3>& at) {
  out = MeshData();
  at.clear();
  for (const ExactForm::Part& p : f.parts) out.numProp = std::max(out.numProp, p.doubles ? p.doubles->numProp : p.mesh->numProp);
  for (const ExactForm::Part& p : f.parts) {
    if (p.doubles && CheckOperand(*p.doubles) != Verdict::Clean) return at.clear(), false;
    const auto& m = p.map.m;
    bool identity = true;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) identity = identity && m[i][j] == (i == j ? 1.0 : 0.0);
    const Exact::Aff_transformation_3 map(m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3],
                                          m[2][0], m[2][1], m[2][2], m[2][3]);
    const uint32_t base = static_cast<uint32_t>(at.size());
    if (p.doubles)
      for (const vec3& v : p.doubles->verts) at.push_back(Exact::Point_3(v.x, v.y, v.z));
    else
      at.insert(at.end(), p.mesh->points.begin(), p.mesh->points.end());
    if (!identity)
      for (size_t i = base; i < at.size(); ++i) at[i] = at[i].transform(map);
    const std::vector<Tri>& tris = p.doubles ? p.doubles->tris : p.mesh->tris;
    const std::vector<double>& props = p.doubles ? p.doubles->faceProps : p.mesh->faceProps;
    const int np = p.doubles ? p.doubles->numProp : p.mesh->numProp;
    const bool flip = Determinant(p.map) < 0;
    for (size_t k = 0; k < tris.size(); ++k) {
      const Tri& t = tris[k];
      out.tris.push_back(flip ? Tri{base + t[0], base + t[2], base + t[1]} : Tri{base + t[0], base + t[1], base + t[2]});
      for (int c = 0; c < out.numProp; ++c) out.faceProps.push_back(c < np ? props[k * np + c] : 0.0);
    }
  }
  for (const Exact::Point_3& q : at) out.verts.push_back(Approx(q));
  return !at.empty();
}

// Materialize, once per form.
bool Materialized(const ExactForm& f, MeshData& out, std::vector<Exact::Point_3>& at) {
  if (f.state == 0) f.state = Materialize(f, f.faces, f.points) ? 1 : -1;
  if (f.state < 0) return false;
  out = CopyOf(f.faces);
  at = f.points;
  return true;
}

// One try on the kernel K (boolean_stages.h).
template <class K>
Corefined Run(const MeshData& givenA, const MeshData& givenB, OpType op, vec3 shift, bool separate) {
  constexpr bool exact = std::is_same<K, Exact>::value;
  using Mesh = MeshOf<K>;
  // Doubles that cross themselves where the exact solid they round does not: that solid
  // takes part, with its faces and looks.
  MeshData formA, formB;
  std::vector<typename Mesh::Point> atA, atB;
  if constexpr (exact) {
    for (auto [given, form, at] : {std::tie(givenA, formA, atA), std::tie(givenB, formB, atB)})
      if (given.exact && CheckOperand(given) == Verdict::Crossing && Materialized(*given.exact, form, at))
        form.precision = given.precision;
  }
  const MeshData& given = atA.empty() ? givenA : formA;
  const MeshData& b = atB.empty() ? givenB : formB;
  const std::vector<typename Mesh::Point>* pa = atA.empty() ? nullptr : &atA;
  const std::vector<typename Mesh::Point>* pb = atB.empty() ? nullptr : &atB;
  // Quads both operands share take B's diagonals; a moved B shares no corner.
  MeshData turned;
  bool diagonalsTurned = false;
  if (shift == vec3{0, 0, 0} && !pa && !pb) {
    const std::vector<DiagonalTurn> turns = MatchDiagonals(given, b, CoplanarReach(given, b));
    if (!turns.empty()) {
      turned = CopyOf(given);
      for (const DiagonalTurn& t : turns) turned.tris[t.f1] = t.t1, turned.tris[t.f2] = t.t2;
      diagonalsTurned = true;
    }
  }
  const MeshData& a = diagonalsTurned ? turned : given;
  // CGAL orders some of its work by the two meshes' addresses: in one array, the first
  // operand always comes first.
  Mesh meshes[2];
  Mesh &A = meshes[0], &B = meshes[1];
  DoublesToMesh(a, 0, {0, 0, 0}, A, separate, pa);
  DoublesToMesh(b, a.tris.size(), shift, B, separate, pb);
  // Corefinement of a mesh that crosses itself is undefined behaviour, so none reaches it
  // unchecked: doubles as they are carry their verdict (found on the inexact path's very
  // meshes, so CGAL's own test could find nothing more); moved or separated ones are new.
  // An exact solid is clean as it is made.
  auto crosses = [op](const MeshData& d, const Mesh& m, bool changed, const void* at) {
    if (at) return false;
    if (changed) return CrossesItself(m, OpName(op));
    if (!exact && d.checked == Verdict::Unknown) d.checked = CrossesItself(m, OpName(op)) ? Verdict::Crossing : Verdict::Clean;
    return CheckOperand(d) == Verdict::Crossing;
  };
  if (crosses(a, A, separate || diagonalsTurned, pa) || crosses(b, B, separate || !(shift == vec3{0, 0, 0}), pb))
    return {Corefined::Failed, {}, "boolean operand intersects itself and cannot be repaired"};
  // The operands as corefined: slivers flipped below, or as given.
  MeshData flippedA, flippedB, weldedA, weldedB;
  const MeshData *la = &a, *lb = &b;
  // The plane flattening again, keeping the corners on faces the operands share exactly:
  // false where it moves nothing (the operands then as given).
  std::function<bool()> flattenKeeping;
  if (exact) {
    // Faces that coincide but for rounding are put onto one plane: first as regions, both
    // operands onto one plane each; where that makes an operand cross itself, each face of
    // one operand onto the planes of the other's; a move that still makes an operand cross
    // itself is taken back. In a union only faces that face each other are: a hair apart
    // they would stay as walls inside it, while faces that face the same way merge but for
    // a step of that hair (kernel/booleans/boolean_plan.cpp).
    const double reach = shift == vec3{0, 0, 0} ? CoplanarReach(a, b) : DoublesReach(a, b);
    const Onto<K> onto{reach <= DoublesReach(a, b)};
    const bool facingOnly = op == OpType::Add;
    auto rebuild = [&](const MeshData& x, const MeshData& y) {
      A.clear(), B.clear();
      DoublesToMesh(x, 0, {0, 0, 0}, A, separate, pa);
      DoublesToMesh(y, x.tris.size(), shift, B, separate, pb);
    };
    auto crossing = [&] { return CrossesItself(A, OpName(op)) || CrossesItself(B, OpName(op)); };
    // With `keep`, corners also stay on the faces the operands share exactly (a second take,
    // FlattenSharedPlanes). Returns how many corners moved; none where every way makes an
    // operand cross itself (the operands then as given).
    auto flatten = [&, reach, onto, facingOnly, rebuild, crossing](bool keep) {
      la = &a, lb = &b;
      if (keep) rebuild(a, b);
      size_t flattened = FlattenSharedPlanes(A, B, reach, facingOnly, onto, keep);
      if (flattened > 0 && crossing()) {
        // A sliver of a boolean's result whose corner lies on the edge across it but for
        // rounding (where three solids' edges met on one line) is laid flat or turned over
        // once that corner goes onto the line of its two planes: such slivers are flipped
        // first, which moves no surface, and the planes taken again.
        flippedA = CopyOf(a), flippedB = CopyOf(b);
        FlipNearCaps(flippedA, reach);
        FlipNearCaps(flippedB, reach);
        const bool flipped = flippedA.tris != a.tris || flippedB.tris != b.tris;
        if (flipped) {
          rebuild(flippedA, flippedB);
          flattened = FlattenSharedPlanes(A, B, reach, facingOnly, onto, keep);
          if (flattened > 0 && !crossing()) la = &flippedA, lb = &flippedB;
        }
        // Two corners of one operand within a float step (new points of an earlier boolean
        // that rounding put side by side) bound slivers that fold once those corners go onto
        // a plane: such corners are joined along their edge first (parts that only meet stay
        // apart), which moves the surface by less than the reach. Operands taken as exact
        // solids keep their points.
        if (la == &a && !pa && !pb) {
          weldedA = CopyOf(a), weldedB = CopyOf(b);
          const size_t joined = CollapseShortEdges(weldedA, reach) + CollapseShortEdges(weldedB, reach);
          if (joined > 0 && !weldedA.tris.empty() && !weldedB.tris.empty() && IsClosedOriented(weldedA.tris) &&
              IsClosedOriented(weldedB.tris)) {
            rebuild(weldedA, weldedB);
            flattened = FlattenSharedPlanes(A, B, reach, facingOnly, onto, keep);
            if (flattened > 0 && !crossing()) la = &weldedA, lb = &weldedB;
          }
        }
        if (la == &a) {
          rebuild(a, b);
          flattened = 0;
        }
      }
      return flattened;
    };
    const size_t flattened = flatten(false);
    if (flattened > 0) flattenKeeping = [flatten] { return flatten(true) > 0; };
    if (flattened == 0) {
      PlanesOfMesh<Mesh> planesA, planesB;
      const size_t moved = SnapOntoPlanes(A, B, reach, facingOnly, planesB, &planesA, onto) +
                           SnapOntoPlanes(B, A, reach, facingOnly, planesA, nullptr, onto);
      if (moved > 0 && crossing()) rebuild(a, b);
    }
  }
  // Vertices that no face uses are refused here too.
  if (exact && !(CGAL::is_valid_polygon_mesh(A) && CGAL::is_valid_polygon_mesh(B)))
    return {Corefined::Failed, {}, "boolean operand is not a valid closed triangle mesh"};
  size_t slot = kNoOrigin;
  try {
    const auto np = PMP::parameters::visitor(OriginVisitor<Mesh>(&slot, OpName(op)));
    if (!Compute(A, B, op, np)) {
      // Corners moved off a plane both operands share left edges where no manifold
      // result exists.
      if (!flattenKeeping || !flattenKeeping() || !Compute(A, B, op, np)) return {Corefined::Declined, {}, ""};
    }
    return Finish(A, Looks{*la, *lb});
  } catch (const PMP::Corefinement::Self_intersection_exception&) {
    return {Corefined::Failed, {}, "boolean operand intersects itself"};
  } catch (const TimeLimitError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Inexact constructions can mislead the steps after the corefinement: the exact path
    // decides instead.
    if (exact) throw;
    return {Corefined::Declined, {}, ""};
  }
}

}  // namespace

const char* OpName(OpType op) {
  switch (op) {
    case OpType::Add: return "3D union";
    case OpType::Subtract: return "3D difference";
    case OpType::Intersect: return "3D intersection";
  }
  return "3D boolean";
}

bool MeetsInAPoint(const MeshData& d) {
  const std::vector<char> later = LaterCopies(d.verts);
  if (std::find(later.begin(), later.end(), 1) != later.end()) return true;
  if (!IsClosedOriented(d.tris)) return false;
  MeshData copy = CopyOf(d);
  SplitPinchedVertices(copy);
  return copy.verts.size() != d.verts.size();
}

Verdict CheckOperand(const MeshData& d) {
  if (d.checked == Verdict::Unknown) {
    // On an inexact copy: the same doubles, the same exact predicates.
    MeshOf<Fast> m;
    DoublesToMesh(d, 0, {0, 0, 0}, m);
    d.checked = CrossesItself(m, kSolidCheck) ? Verdict::Crossing : Verdict::Clean;
  }
  return d.checked;
}

bool AcceptedAsClean(const MeshData& d) { return CheckOperand(d) == Verdict::Clean || (MeetsInAPoint(d) && !SeparatedCrosses(d)); }

bool AcceptedAsSolid(const MeshData& d) {
  return IsClosedOriented(d.tris) && SignedVolume(d) > 0 && AcceptedAsClean(d);
}

double MendingSize(const MeshData& d) {
  Box box;
  for (const vec3& v : d.verts) box.Union(v);
  return std::fmax(1.0, std::fmax(box.max.x - box.min.x, std::fmax(box.max.y - box.min.y, box.max.z - box.min.z)));
}

namespace {

// Slivers that no flip mends, between corners on one line that rounding put out of order:
// the faces of their plane about them laid anew (flat_patches.h), twice at most, as a patch
// laid may show the next.
bool LaidFlat(MeshData& w, double tol) {
  bool laid = false;
  for (int round = 0; round < 2; ++round) {
    const std::vector<char> crossing = CrossingFaces(w.verts, w.tris, "mending a solid's rounding");
    if (std::find(crossing.begin(), crossing.end(), 1) == crossing.end() || LayFlatPatches(w, crossing, tol) == 0) break;
    laid = true;
  }
  return laid;
}

}  // namespace

bool RepairRounding(const MeshData& d, MeshData* out, bool layFlat) {
  // Rounding moves points that lay a hair apart onto crossing positions, or a corner a hair
  // off the edge across it: join such points and flip such slivers. Each step moves the
  // surface by at most `tol`, far below any printable feature; the smallest that works is
  // taken, and only a result that passes every check.
  if (d.tris.empty()) return false;
  const double size = MendingSize(d);
  for (double tol : {1e-10 * size, 1e-9 * size, 1e-8 * size}) {
    MeshData w = CopyOf(d);
    CollapseShortEdges(w, tol);
    // Nothing is left: the solid was thinner than `tol` everywhere.
    if (w.tris.empty()) {
      *out = std::move(w);
      return true;
    }
    if (!IsClosedOriented(w.tris)) continue;
    SplitPinchedVertices(w);
    FlipNearCaps(w, tol);
    if (AcceptedAsSolid(w) || (layFlat && LaidFlat(w, tol) && AcceptedAsSolid(w))) {
      *out = std::move(w);
      return true;
    }
  }
  return false;
}

bool ResolveCrossings(const MeshData& d, MeshData* out) {
  // Refined where it crosses itself, the surface keeps only the patches that bound the union
  // of the volumes it wraps; CGAL's autorefinement does that on exact points, so only the
  // rounding at the end can leave new contacts, which the usual mending takes. It cannot take
  // a face without area (it crashes or gives up on the lines through it): such slivers are
  // flipped or collapsed first, as RepairRounding mends them.
  if (d.tris.empty()) return false;
  const char* what = "resolving a solid that crosses itself";
  const double size = MendingSize(d);
  for (double tol : {0.0, 1e-10 * size, 1e-9 * size, 1e-8 * size}) {
    MeshData w;
    if (tol > 0 && (!CollapseSlivers(d, tol, &w) || w.tris.empty())) continue;
    const MeshData& given = tol > 0 ? w : d;
    try {
      MeshOf<Exact> m;
      DoublesToMesh(given, 0, {0, 0, 0}, m);
      const auto faces = m.faces();
      if (std::any_of(faces.begin(), faces.end(), [&](auto f) { return PMP::is_degenerate_triangle_face(f, m); })) continue;
      size_t slot = kNoOrigin;
      const auto np = PMP::parameters::vertex_point_map(DeadlinePointsOf(m, what))
                          .visitor(OriginVisitor<MeshOf<Exact>>(&slot, what));
      if (!PMP::experimental::autorefine_and_remove_self_intersections(m, np)) return false;
      if (m.number_of_faces() == 0 || !CGAL::is_closed(m)) return false;
      MeshData none;
      const Corefined r = Finish(m, Looks{given, none});
      if (r.kind != Corefined::Done || r.mesh.tris.empty()) return false;
      *out = CopyOf(r.mesh);
      out->checked = r.mesh.checked;
      return true;
    } catch (const TimeLimitError&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // Faces that three others cross at one point, and the like: no region to be had here.
    }
  }
  return false;
}

bool CollapseSlivers(const MeshData& d, double tol, MeshData* out) {
  MeshData w = CopyOf(d);
  CollapseShortEdges(w, tol);
  if (!w.tris.empty()) {
    if (!IsClosedOriented(w.tris)) return false;
    SplitPinchedVertices(w);
    FlipNearCaps(w, tol);
    if (!IsClosedOriented(w.tris)) return false;
  }
  *out = std::move(w);
  return true;
}

namespace {

// For each face of `mine`, whether its plane can be parallel to that of a face of `other` as
// OnPlaneWithin asks (unit normals less than 5e-5 apart, or opposite; with `facingOnly`
// opposite only): by cells of 1e-3 on the unit normal's coordinates, each of `other`'s
// held in every cell within 1e-4 of it. All where a normal is too long for doubles.
std::vector<char> ParallelToSome(const std::vector<FacePlane>& mine, const std::vector<FacePlane>& other, bool facingOnly) {
  using Cell = std::array<int64_t, 3>;
  struct CellBits {
    uint64_t operator()(const Cell& c) const { return MixBits(uint64_t(c[0]) ^ MixBits(uint64_t(c[1]) ^ MixBits(uint64_t(c[2])))); }
  };
  constexpr double kCell = 1e-3, kSlack = 1e-4;
  std::vector<char> out(mine.size(), 1);
  auto unit = [](const FacePlane& q, vec3* u) {
    *u = q.n * (1 / q.len);
    return std::isfinite(q.len) && std::isfinite(u->x) && std::isfinite(u->y) && std::isfinite(u->z);
  };
  std::vector<Cell> cells;
  cells.reserve(2 * other.size());
  vec3 u;
  for (const FacePlane& q : other) {
    if (!(q.len > 0)) continue;
    if (!unit(q, &u)) return out;
    for (double sign : {-1.0, 1.0}) {
      if (facingOnly && sign > 0) break;
      const double c[3] = {sign * u.x, sign * u.y, sign * u.z};
      int64_t lo[3], hi[3];
      for (int a = 0; a < 3; ++a)
        lo[a] = static_cast<int64_t>(std::floor((c[a] - kSlack) / kCell)), hi[a] = static_cast<int64_t>(std::floor((c[a] + kSlack) / kCell));
      for (int64_t i = lo[0]; i <= hi[0]; ++i)
        for (int64_t j = lo[1]; j <= hi[1]; ++j)
          for (int64_t k = lo[2]; k <= hi[2]; ++k) cells.push_back({i, j, k});
    }
  }
  IndexOf<Cell, CellBits> held(cells.size());
  for (const Cell& c : cells) held.Add(c, 0);
  for (size_t f = 0; f < mine.size(); ++f) {
    if (!(mine[f].len > 0)) out[f] = 0;
    else if (unit(mine[f], &u))
      out[f] = held.Find({static_cast<int64_t>(std::floor(u.x / kCell)), static_cast<int64_t>(std::floor(u.y / kCell)),
                          static_cast<int64_t>(std::floor(u.z / kCell))}) != UINT32_MAX;
  }
  return out;
}

}  // namespace

bool NearlyCoplanar(const MeshData& a, const MeshData& b, bool facingOnly) {
  if (a.tris.empty() || b.tris.empty()) return false;
  const double reach = CoplanarReach(a, b);
  const auto ca = FaceCorners(a), cb = FaceCorners(b);
  const std::vector<FacePlane> pa = PlanesOf(ca), pb = PlanesOf(cb);
  // Only faces whose planes can be parallel to one of the other side's can be a pair.
  std::vector<FaceBox> ba = FaceBoxes(ca, reach), bb = FaceBoxes(cb, reach);
  const std::vector<char> inA = ParallelToSome(pa, pb, facingOnly), inB = ParallelToSome(pb, pa, facingOnly);
  ba.erase(std::remove_if(ba.begin(), ba.end(), [&](const FaceBox& x) { return !inA[x.info()]; }), ba.end());
  bb.erase(std::remove_if(bb.begin(), bb.end(), [&](const FaceBox& x) { return !inB[x.info()]; }), bb.end());
  DropBoxesApart(ba, bb, [](const FaceBox& x) -> const FaceBox& { return x; });
  using P = Fast::Point_3;
  auto pt = [](const vec3& v) { return P(v.x, v.y, v.z); };
  // One such pair is enough; the box scan has no way to stop but this.
  struct Found {};
  try {
    CGAL::box_intersection_d<CGAL::Sequential_tag>(
        ba.begin(), ba.end(), bb.begin(), bb.end(),
        [&](const FaceBox& x, const FaceBox& y) {
          const uint32_t i = x.info(), j = y.info();
          for (int side = 0; side < 2; ++side) {
            const auto& p = side ? cb[j] : ca[i];
            const auto& q = side ? ca[i] : cb[j];
            if (!OnPlaneWithin(p, side ? pb[j] : pa[i], q, side ? pa[i] : pb[j], reach, facingOnly)) continue;
            for (int k = 0; k < 3; ++k)
              if (!CGAL::coplanar(pt(q[0]), pt(q[1]), pt(q[2]), pt(p[k]))) throw Found{};
          }
        },
        std::ptrdiff_t(10));
  } catch (const Found&) {
    return true;
  }
  return false;
}

Corefined Corefine(const MeshData& a, const MeshData& b, OpType op, bool exact, vec3 shift, bool separate) {
  return exact ? Run<Exact>(a, b, op, shift, separate) : Run<Fast>(a, b, op, shift, separate);
}

bool HasExactForm(const MeshData& d) {
  if (!d.exact) return false;
  for (const ExactForm::Part& p : d.exact->parts)
    if (p.doubles && CheckOperand(*p.doubles) != Verdict::Clean) return false;
  return true;
}

std::shared_ptr<const ExactForm> MappedExactForm(const std::shared_ptr<const MeshData>& d, const mat3x4& t) {
  if (!d->exact) return nullptr;
  auto form = std::make_shared<ExactForm>();
  for (ExactForm::Part p : d->exact->parts) p.map = Compose(t, p.map), form->parts.push_back(std::move(p));
  return form;
}

std::shared_ptr<const ExactForm> SideBySideExactForm(const std::vector<std::shared_ptr<const MeshData>>& parts) {
  if (std::none_of(parts.begin(), parts.end(), [](const auto& p) { return p && p->exact; })) return nullptr;
  auto form = std::make_shared<ExactForm>();
  std::vector<Box> boxes;
  for (const auto& p : parts) {
    if (!p) continue;
    Box box;
    for (const vec3& v : p->verts) box.Union(v);
    for (const Box& o : boxes)
      if (o.Overlaps(box)) return nullptr;
    boxes.push_back(box);
    if (p->exact) form->parts.insert(form->parts.end(), p->exact->parts.begin(), p->exact->parts.end());
    else form->parts.push_back({p, nullptr, mat3x4{}});
  }
  return form;
}

}  // namespace kernel
