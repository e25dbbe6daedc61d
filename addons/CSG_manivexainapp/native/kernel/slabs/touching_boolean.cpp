// The touching case of the 2.5D path (kernel/slabs/slab_boolean.h): on each plane where caps
// meet, what one cap leaves of the other is triangulated anew (facing up where the lower
// solid shows, down where the upper one overhangs), and the wall edges standing on the plane
// are split at every point of the other side that lies on them, so no corefinement runs.
// New points where outlines cross lie on the outline grid. Across x and y the axes are
// turned round.
#include "slabs/slab_boolean.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <vector>

#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"
#include "outlines/outline_grid.h"
#include "outlines/triangulate.h"
#include "slabs/prism_outline.h"

namespace kernel {

namespace {

using namespace prism;

using Range = std::pair<double, double>;

// The planes of contact are taken across `axis` (0 x, 1 y, 2 z); the caps and walls below
// are named as for z.
double Coord(const vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

Range SpanOf(const MeshData& d, const Tri& t, int axis) {
  const double a = Coord(d.verts[t[0]], axis), b = Coord(d.verts[t[1]], axis), c = Coord(d.verts[t[2]], axis);
  return {std::fmin(a, std::fmin(b, c)), std::fmax(a, std::fmax(b, c))};
}

// The open z ranges that the solid's faces which are not horizontal span, merged: outside
// them its surface has nothing but horizontal faces.
std::vector<Range> Slabs(const MeshData& d, int axis) {
  std::vector<Range> spans;
  for (const Tri& t : d.tris) {
    const Range r = SpanOf(d, t, axis);
    if (r.first < r.second) spans.push_back(r);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<Range> merged;
  for (const Range& r : spans) {
    if (merged.empty() || r.first > merged.back().second) merged.push_back(r);
    else merged.back().second = std::fmax(merged.back().second, r.second);
  }
  return merged;
}

// Whether some face of d, taken with its closed z range, reaches into one of the slabs; with
// the one slab (z, z), whether some face spans z strictly.
bool Enters(const MeshData& d, const std::vector<Range>& slabs, int axis) {
  for (const Tri& t : d.tris) {
    const Range r = SpanOf(d, t, axis);
    auto s = std::upper_bound(slabs.begin(), slabs.end(), r.first,
                              [](double z, const Range& slab) { return z < slab.second; });
    if (s != slabs.end() && s->first < r.second) return true;
  }
  return false;
}

// A bounded solid whose surface stays out of the other's slabs lies outside them, and the
// other lies within its own: the insides cannot meet.
bool InsidesApart(const MeshData& a, const MeshData& b, int axis, double lo, double hi) {
  // Solids that overlap in depth mostly both span the middle of the overlap, and a face of
  // one that spans it enters the other's slab there: no slabs need sorting to say so.
  const double mid = 0.5 * (lo + hi);
  const std::vector<Range> middle{{mid, mid}};
  if (lo < mid && mid < hi && Enters(a, middle, axis) && Enters(b, middle, axis)) return false;
  return !Enters(a, Slabs(b, axis), axis) && !Enters(b, Slabs(a, axis), axis);
}

// The solid with its axes turned round so that `axis` becomes z, or back (exact, and a
// cyclic turn keeps every face's orientation).
void TurnAxes(MeshData& d, int axis, bool back) {
  if (axis == 2) return;
  const bool once = (axis == 0) != back;  // x -> z: (y, z, x); y -> z, or x back: (z, x, y)
  for (vec3& v : d.verts) v = once ? vec3(v.y, v.z, v.x) : vec3(v.z, v.x, v.y);
}

// Its steps stay out of line, as in prism_outline.cpp: one large function holds a
// WebAssembly engine's first builds in its baseline code.
struct Builder {
  MeshData mesh;  // both solids side by side, then the new vertices
  size_t firstOfB = 0;
  std::vector<double> heights;     // where caps of the two meet
  std::vector<int> planeOf;        // per face: the contact plane it is a cap on, or -1
  std::vector<uint32_t> same;      // per vertex: the one vertex kept at its position
  std::vector<CL::IntPoint> grid;  // per vertex on a contact plane: its grid point
  std::vector<GridPoints> points;  // the vertices of each contact plane by their grid point
  std::unordered_set<uint64_t> capEdges;
  std::vector<Tri> tris;
  std::vector<double> props;

  int Side(size_t face) const { return face < firstOfB ? 0 : 1; }
  int PlaneAt(double z) const {
    auto it = std::lower_bound(heights.begin(), heights.end(), z);
    return it != heights.end() && *it == z ? static_cast<int>(it - heights.begin()) : -1;
  }
  void Emit(const Tri& t, size_t channelsOf) {
    tris.push_back(t);
    props.insert(props.end(), mesh.faceProps.begin() + channelsOf * mesh.numProp,
                 mesh.faceProps.begin() + (channelsOf + 1) * mesh.numProp);
  }

  [[gnu::noinline]] bool FindPlanes(const MeshData& a, const MeshData& b) {
    std::vector<double> za, zb;
    for (const vec3& v : a.verts) za.push_back(v.z);
    for (const vec3& v : b.verts) zb.push_back(v.z);
    for (std::vector<double>* z : {&za, &zb}) {
      std::sort(z->begin(), z->end());
      z->erase(std::unique(z->begin(), z->end()), z->end());
    }
    std::set_intersection(za.begin(), za.end(), zb.begin(), zb.end(), std::back_inserter(heights));
    planeOf.assign(mesh.tris.size(), -1);
    std::vector<char> onCap(mesh.verts.size(), 0);
    for (size_t f = 0; f < mesh.tris.size(); ++f) {
      const Tri& t = mesh.tris[f];
      const double z = mesh.verts[t[0]].z;
      if (mesh.verts[t[1]].z != z || mesh.verts[t[2]].z != z) continue;
      planeOf[f] = PlaneAt(z);
      if (planeOf[f] >= 0)
        for (uint32_t v : t) onCap[v] = 1;
    }
    // A vertex on a contact plane that no cap there holds is an edge or a point that meets
    // the plane; how it meets the other solid is for the 3D path.
    for (const Tri& t : mesh.tris)
      for (uint32_t v : t)
        if (!onCap[v] && PlaneAt(mesh.verts[v].z) >= 0) return false;
    return true;
  }

  // Takes out the caps on plane p and triangulates what each leaves of the other.
  [[gnu::noinline]] bool Meet(int p) {
    std::vector<size_t> up, down;
    CL::Paths ups, downs;
    GridPoints& pts = points[p];
    for (size_t f = 0; f < mesh.tris.size(); ++f) {
      if (planeOf[f] != p) continue;
      const Tri& t = mesh.tris[f];
      CL::Path tri;
      for (uint32_t v : t) {
        CL::IntPoint g;
        if (!OnGrid(mesh.verts[v], &g)) return false;
        const uint32_t kept = pts.Take(g, v);
        if (!(mesh.verts[kept] == mesh.verts[v])) return false;  // two vertices within a step
        same[v] = kept;
        grid[v] = g;
        tri.push_back(g);
      }
      const double area = CL::Area(tri);
      if (area == 0) return false;
      if (area < 0) std::reverse(tri.begin(), tri.end());
      (area > 0 ? up : down).push_back(f);
      (area > 0 ? ups : downs).push_back(std::move(tri));
      for (int k = 0; k < 3; ++k) capEdges.insert(EdgeKey(t[k], t[(k + 1) % 3]));
    }
    // Caps facing up belong to the solid below, caps facing down to the one above (the
    // faces are in order, the first solid's first).
    if (up.empty() || down.empty() || Side(up.front()) != Side(up.back()) || Side(down.front()) != Side(down.back()) ||
        Side(up.front()) == Side(down.front()) || !SameChannels(mesh, up) || !SameChannels(mesh, down))
      return false;

    // Each cap as one region first: the edges inside a cap would cross the other's outline.
    // Strictly simple loops (touching parts apart) only where no fan of slivers goes in,
    // which that splits badly.
    const auto [upLeft, downLeft] =
        BareAt({ClipPaths(CL::ctUnion, ups, nullptr, false), ClipPaths(CL::ctUnion, downs, nullptr, false)}, 1, true);
    // New points (where outlines cross) are numbered as new vertices.
    auto upRings = pts.Number(upLeft, grid), downRings = pts.Number(downLeft, grid);
    for (size_t v = mesh.verts.size(); v < grid.size(); ++v)
      mesh.verts.emplace_back(grid[v].X / kOutlineGrid, grid[v].Y / kOutlineGrid, heights[p]);
    pts.Seal();
    std::vector<vec2> xy;
    for (const vec3& v : mesh.verts) xy.emplace_back(v.x, v.y);
    return Cap(upRings, pts, xy, up.front(), true) && Cap(downRings, pts, xy, down.front(), false);
  }

  // The region left of a cap, on every vertex of the plane that lies on its outline.
  [[gnu::noinline]] bool Cap(std::vector<std::vector<uint32_t>> rings, const GridPoints& pts, const std::vector<vec2>& xy,
           size_t channelsOf, bool facingUp) {
    pts.Insert(rings, grid);
    std::vector<Tri> faces;
    if (!TriangulateVertexLoops(rings, [&](uint32_t v) { return xy[v]; }, &faces)) return false;
    for (const Tri& f : faces) Emit(facingUp ? f : Tri{f[2], f[1], f[0]}, channelsOf);
    return true;
  }

  // Every face that is not a touching cap, its edge on a contact plane split at the
  // vertices that lie on it.
  [[gnu::noinline]] bool Walls() {
    std::vector<uint32_t> chain;
    for (size_t f = 0; f < mesh.tris.size(); ++f) {
      if (planeOf[f] >= 0) continue;
      const Tri& t = mesh.tris[f];
      int k = 0;
      for (; k < 3; ++k)
        if (mesh.verts[t[k]].z == mesh.verts[t[(k + 1) % 3]].z && PlaneAt(mesh.verts[t[k]].z) >= 0) break;
      if (k == 3) {
        Emit({same[t[0]], same[t[1]], same[t[2]]}, f);
        continue;
      }
      const uint32_t u = t[k], v = t[(k + 1) % 3], w = same[t[(k + 2) % 3]];
      // The edge must border a cap of the plane: an edge lying in it alone meets the other
      // solid in a line.
      if (!capEdges.count(EdgeKey(v, u))) return false;
      chain.assign(1, same[u]);
      points[PlaneAt(mesh.verts[u].z)].Between(grid[u], grid[v], &chain);
      chain.push_back(same[v]);
      for (size_t i = 0; i + 1 < chain.size(); ++i) Emit({chain[i], chain[i + 1], w}, f);
    }
    return true;
  }
};

bool Unite(const MeshData& a, const MeshData& b, MeshData* out) {
  Builder s;
  {
    const Manifold side = Concatenate({&a, &b});
    s.mesh = CopyOf(*side.Data());
  }
  if (!AllFinite(s.mesh.verts)) return false;
  s.firstOfB = a.tris.size();
  s.same.resize(s.mesh.verts.size());
  s.grid.resize(s.mesh.verts.size());
  for (uint32_t v = 0; v < s.same.size(); ++v) s.same[v] = v;
  if (!s.FindPlanes(a, b)) return false;
  s.points.resize(s.heights.size());
  for (int p = 0; p < static_cast<int>(s.heights.size()); ++p)
    if (!s.Meet(p)) return false;
  if (!s.Walls()) return false;

  MeshData mesh;
  mesh.verts = std::move(s.mesh.verts);
  mesh.tris = std::move(s.tris);
  mesh.numProp = s.mesh.numProp;
  mesh.faceProps = std::move(s.props);
  for (const Tri& t : mesh.tris)
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) return false;
  CompactVertices(mesh);
  if (!IsClosedOriented(mesh.tris)) return false;
  // Parts that now meet in a single point are left to the 3D path and its checks.
  const size_t before = mesh.verts.size();
  SplitPinchedVertices(mesh);
  if (mesh.verts.size() != before) return false;
  *out = std::move(mesh);
  return true;
}

}  // namespace

bool TouchingBoolean(const Manifold& a, const Manifold& b, OpType op, Manifold* out) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  const MeshData &da = *a.Data(), &db = *b.Data();
  // Doubles known to cross are resolved or refused on the 3D path.
  if (da.checked == Verdict::Crossing || db.checked == Verdict::Crossing) return false;
  // Stacked first; then side by side across x or y.
  const Box ba = a.BoundingBox(), bb = b.BoundingBox();
  for (int axis : {2, 0, 1}) {
    const double lo = std::fmax(Coord(ba.min, axis), Coord(bb.min, axis));
    const double hi = std::fmin(Coord(ba.max, axis), Coord(bb.max, axis));
    if (!InsidesApart(da, db, axis, lo, hi)) continue;
    switch (op) {
      case OpType::Subtract:
        *out = a;
        return true;
      case OpType::Intersect:
        *out = Manifold();
        return true;
      case OpType::Add:
        break;
    }
    MeshData mesh;
    const bool united = UnlessClipperFails([&] {
      if (axis == 2) return Unite(da, db, &mesh);
      MeshData ta = CopyOf(da), tb = CopyOf(db);
      TurnAxes(ta, axis, false);
      TurnAxes(tb, axis, false);
      if (!Unite(ta, tb, &mesh)) return false;
      TurnAxes(mesh, axis, true);
      return true;
    });
    if (!united) return false;
    Manifold r = MakeManifold(std::move(mesh));
    // The insides are apart, so the volumes add up; grid points of crossings move walls by
    // a hair, not by more.
    const double want = a.Volume() + b.Volume();
    if (!(std::fabs(r.Volume() - want) <= 1e-6 * std::fabs(want))) return false;
    *out = r;
    return true;
  }
  return false;
}

}  // namespace kernel
