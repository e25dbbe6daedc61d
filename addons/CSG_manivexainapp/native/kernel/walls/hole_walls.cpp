// Walls set into prism holes: the faces the holes open are triangulated anew around their
// rims and the walls joined there; see kernel/hole_walls.h.
#include "kernel/hole_walls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"
#include "outlines/triangulate.h"
#include "slabs/prism_outline.h"
#include "walls/walled_boolean.h"

namespace kernel {

namespace {

// On the outline's boundary, seen from above, within tol.
bool OnRim(const SimplePolygon& rim, const vec3& p, double tol) {
  for (size_t i = 0; i < rim.size(); ++i) {
    const vec2 a = rim[i], b = rim[(i + 1) % rim.size()];
    const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
    if (!(len2 > 0)) continue;
    const double px = p.x - a.x, py = p.y - a.y;
    const double t = (px * ex + py * ey) / len2, len = std::sqrt(len2);
    if (t * len < -tol || (t - 1) * len > tol) continue;
    if (std::abs(ex * py - ey * px) / len <= tol) return true;
  }
  return false;
}

// Inside the convex, counter-clockwise outline or on it, within tol.
bool InRim(const SimplePolygon& rim, const vec3& p, double tol) {
  for (size_t i = 0; i < rim.size(); ++i) {
    const vec2 a = rim[i], b = rim[(i + 1) % rim.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len > 0 && Orient(a, b, {p.x, p.y}) / len < -tol) return false;
  }
  return true;
}

struct Hole {
  const HoleWall* h;
  Box box;  // the prism grown by the tolerance
  vec2 centre;
  double inner = 0;  // the outline's distance from the centre: points nearer are not on it
};

Hole PrismOf(const HoleWall& h, double tol) {
  Hole hole{&h, Box(), vec2(), 1e300};
  for (const vec2& p : h.rim) {
    hole.box.Union(vec3{p.x, p.y, h.lo}), hole.box.Union(vec3{p.x, p.y, h.hi});
    hole.centre = hole.centre + p * (1.0 / h.rim.size());
  }
  hole.box.min = hole.box.min - vec3{tol, tol, tol};
  hole.box.max = hole.box.max + vec3{tol, tol, tol};
  for (size_t i = 0; i < h.rim.size(); ++i) {
    const vec2 a = h.rim[i], b = h.rim[(i + 1) % h.rim.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len > 0)
      hole.inner = std::min(hole.inner, Orient(a, b, hole.centre) / len);
  }
  return hole;
}

// The faces of `d` on the prism: on its side, or in the plane of either end within the rim,
// marked in `drop`. Returns how many lie on its side or its closed end.
size_t MarkPrismFaces(const MeshData& d, const Hole& hole, double tol, std::vector<char>& drop) {
  const HoleWall& h = *hole.h;
  size_t n = 0;
  for (size_t f = 0; f < d.tris.size(); ++f) {
    const vec3* v[3] = {&d.verts[d.tris[f][0]], &d.verts[d.tris[f][1]], &d.verts[d.tris[f][2]]};
    bool inBox = true;
    for (const vec3* p : v) inBox = inBox && hole.box.Overlaps(Box{*p, *p});
    if (!inBox) continue;
    const double zMin = std::min({v[0]->z, v[1]->z, v[2]->z}), zMax = std::max({v[0]->z, v[1]->z, v[2]->z});
    bool side = zMax - zMin > tol;
    for (const vec3* p : v)
      side = side && std::hypot(p->x - hole.centre.x, p->y - hole.centre.y) >= hole.inner - 2 * tol &&
             OnRim(h.rim, *p, tol);
    bool lo = true, hi = true;
    for (const vec3* p : v) {
      lo = lo && std::abs(p->z - h.lo) <= tol;
      hi = hi && std::abs(p->z - h.hi) <= tol;
    }
    bool end = lo || hi;
    for (const vec3* p : v) end = end && InRim(h.rim, *p, tol);
    if (side || end) drop[f] = 1;
    if (side || (end && (h.floor < 0 ? lo : h.floor > 0 && hi))) ++n;
  }
  return n;
}

}  // namespace

bool ConvexOverlap(const std::vector<vec2>& a, const std::vector<vec2>& b, double tol) {
  auto separates = [&](const std::vector<vec2>& from) {
    for (size_t i = 0; i < from.size(); ++i) {
      const vec2 p = from[i], q = from[(i + 1) % from.size()];
      double nx = q.y - p.y, ny = p.x - q.x;
      const double len = std::hypot(nx, ny);
      if (!(len > 0)) continue;
      nx /= len, ny /= len;
      double aLo = 1e300, aHi = -1e300, bLo = 1e300, bHi = -1e300;
      for (const vec2& v : a) aLo = std::min(aLo, nx * v.x + ny * v.y), aHi = std::max(aHi, nx * v.x + ny * v.y);
      for (const vec2& v : b) bLo = std::min(bLo, nx * v.x + ny * v.y), bHi = std::max(bHi, nx * v.x + ny * v.y);
      if (bLo > aHi + tol || aLo > bHi + tol) return true;
    }
    return false;
  };
  return !separates(a) && !separates(b);
}

namespace {

// Does a face of the solid reach into the hole's prism, within tol?
bool ReachesInto(const HoleWall& h, const MeshData& d, double tol) {
  for (const auto& t : d.tris) {
    const vec3 &a = d.verts[t[0]], &b = d.verts[t[1]], &c = d.verts[t[2]];
    if (std::max({a.z, b.z, c.z}) <= h.lo + tol || std::min({a.z, b.z, c.z}) >= h.hi - tol) continue;
    if (ConvexOverlap(h.rim, {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}}, tol)) return true;
  }
  return false;
}

// Is the point inside the closed solid? A ray straight up counts the faces above it; 0 when
// the ray passes through an edge or a corner seen from above, so another point is tried.
int InsideByRay(const MeshData& d, vec2 p, double z) {
  int crossings = 0;
  for (const auto& t : d.tris) {
    const vec3 &a = d.verts[t[0]], &b = d.verts[t[1]], &c = d.verts[t[2]];
    const vec2 a2{a.x, a.y}, b2{b.x, b.y}, c2{c.x, c.y};
    const double area = Orient(a2, b2, c2);
    if (area == 0) continue;  // a vertical face: the ray meets it only through an edge
    const double u = Orient(b2, c2, p), v = Orient(c2, a2, p), w = Orient(a2, b2, p);
    if (u == 0 || v == 0 || w == 0) {
      if ((u >= 0 && v >= 0 && w >= 0) || (u <= 0 && v <= 0 && w <= 0)) return 0;
      continue;
    }
    if ((u > 0) != (area > 0) || (v > 0) != (area > 0) || (w > 0) != (area > 0)) continue;
    if ((u * a.z + v * b.z + w * c.z) / area > z) ++crossings;
  }
  return crossings % 2 ? 1 : -1;
}

double Area2D(const vec3& a, const vec3& b, const vec3& c) { return Orient({a.x, a.y}, {b.x, b.y}, {c.x, c.y}) / 2; }

// The boundary of faces (their edges whose reverse none of them has), edges taken backwards
// where `reversed`, chained into loops. False where an edge is held twice, the boundary
// is pinched or it does not close.
bool BoundaryLoops(const std::vector<std::array<uint32_t, 3>>& faces, bool reversed,
                   std::vector<std::vector<uint32_t>>* loops) {
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (const auto& t : faces)
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = t[k], b = t[(k + 1) % 3];
      ++edges[reversed ? std::pair{b, a} : std::pair{a, b}];
    }
  std::map<uint32_t, std::vector<uint32_t>> next;
  for (const auto& [e, count] : edges) {
    if (count != 1) return false;
    if (edges.count({e.second, e.first})) continue;
    std::vector<uint32_t>& ways = next[e.first];
    if (!ways.empty()) return false;
    ways.push_back(e.second);
  }
  return ChainLoops(std::move(next), loops);
}

// One open end of a hole in the plane z, in the top (up) or bottom face: the loops of the
// wall's rim there, counter-clockwise seen from above, as indices into the result's points.
struct Mouth {
  double z;
  bool up;
  std::vector<std::vector<uint32_t>> loops;
};

// Cuts the mouth's loops out of the body's faces in its plane: those faces are triangulated
// anew around them, taking their channels. False when a loop does not lie wholly inside those
// faces, apart from the others, or when those faces differ in their channels.
bool CutMouth(MeshData& m, std::vector<char>& keep, const Mouth& mouth, double tol,
              std::vector<std::array<uint32_t, 3>>& added, std::vector<double>& addedProps) {
  const double z = mouth.z;
  const bool up = mouth.up;
  std::vector<size_t> faces;
  double oldArea = 0;
  for (size_t f = 0; f < m.tris.size(); ++f) {
    if (!keep[f]) continue;
    const auto& t = m.tris[f];
    bool in = true;
    for (uint32_t v : t) in = in && std::abs(m.verts[v].z - z) <= tol;
    if (!in) continue;
    const double a = Area2D(m.verts[t[0]], m.verts[t[1]], m.verts[t[2]]);
    if ((a > 0) != up) continue;
    faces.push_back(f);
    oldArea += std::abs(a);
  }
  if (faces.empty()) return false;
  const size_t np = static_cast<size_t>(m.numProp);
  if (!prism::SameChannels(m, faces)) return false;
  const double* props = np ? &m.faceProps[faces.front() * np] : nullptr;
  // The boundary of those faces, as loops seen from above (counter-clockwise outside).
  std::vector<std::array<uint32_t, 3>> inPlane;
  for (size_t f : faces) inPlane.push_back(m.tris[f]);
  std::vector<std::vector<uint32_t>> contours;
  if (!BoundaryLoops(inPlane, !up, &contours)) return false;
  std::set<uint32_t> seen;
  for (const auto& loop : contours) seen.insert(loop.begin(), loop.end());
  double holeArea = 0;
  for (const std::vector<uint32_t>& rim : mouth.loops) {
    SimplePolygon xy;
    for (uint32_t v : rim) xy.push_back({m.verts[v].x, m.verts[v].y});
    const double area = SignedArea(xy);
    if (!(area > 0)) return false;
    std::vector<uint32_t>& loop = contours.emplace_back(rim.rbegin(), rim.rend());
    for (uint32_t v : loop)
      if (!seen.insert(v).second) return false;  // the rim touches the faces' edges
    holeArea += area;
  }
  std::vector<std::array<uint32_t, 3>> tris;
  // Not where a rim crosses the faces' edges or another rim.
  if (!TriangulateVertexLoops(contours, [&](uint32_t v) { return vec2(m.verts[v].x, m.verts[v].y); }, &tris))
    return false;
  double newArea = 0;
  for (auto& t : tris) {
    newArea += Area2D(m.verts[t[0]], m.verts[t[1]], m.verts[t[2]]);
    if (!up) std::swap(t[1], t[2]);
  }
  // Each rim must take its own area from the faces: none reaches past them or into another.
  if (!(std::abs(oldArea - holeArea - newArea) <= 1e-9 * oldArea)) return false;
  for (size_t f : faces) keep[f] = 0;
  added.insert(added.end(), tris.begin(), tris.end());
  for (size_t t = 0; t < tris.size(); ++t) addedProps.insert(addedProps.end(), props, props + np);
  return true;
}

}  // namespace

bool SetWallsIntoHoles(const Manifold& solid, const std::vector<HoleWall>& holes, double tolerance,
                       Manifold* out) {
  if (solid.IsEmpty() || holes.empty() || !(tolerance > 0)) return false;
  const MeshData& body = *solid.Data();
  MeshData m = CopyOf(body);
  const size_t np = static_cast<size_t>(m.numProp);
  std::vector<char> keep(m.tris.size(), 1);
  std::vector<std::array<uint32_t, 3>> walls;
  std::vector<double> wallProps;
  std::vector<Mouth> mouths;
  for (const HoleWall& h : holes) {
    if (h.rim.size() < 3 || h.wall.IsEmpty() || h.wall.NumProp() != m.numProp || !(h.hi > h.lo)) return false;
    // Nothing of the body may reach into the prism: then all of it is inside the body.
    if (ReachesInto(h, body, tolerance)) return false;
    // The wall without its faces on the prism: its side, floor, and open ends.
    const MeshData& w = *h.wall.Data();
    std::vector<char> drop(w.tris.size(), 0);
    if (MarkPrismFaces(w, PrismOf(h, tolerance), tolerance, drop) == 0) return false;
    const uint32_t base = static_cast<uint32_t>(m.verts.size());
    m.verts.insert(m.verts.end(), w.verts.begin(), w.verts.end());
    std::vector<std::array<uint32_t, 3>> kept;
    for (size_t f = 0; f < w.tris.size(); ++f) {
      if (drop[f]) continue;
      kept.push_back(w.tris[f]);
      walls.push_back({base + w.tris[f][0], base + w.tris[f][1], base + w.tris[f][2]});
      wallProps.insert(wallProps.end(), w.faceProps.begin() + f * np, w.faceProps.begin() + (f + 1) * np);
    }
    // The kept faces' boundary: the rims. Each rim loop lies in one open end; seen from
    // above it runs counter-clockwise in the top face and clockwise in the bottom face.
    std::vector<std::vector<uint32_t>> rims;
    if (!BoundaryLoops(kept, false, &rims)) return false;
    for (std::vector<uint32_t>& loop : rims) {
      const double z = w.verts[loop.front()].z;
      bool up;
      if (h.floor <= 0 && std::abs(z - h.hi) <= tolerance) up = true;
      else if (h.floor >= 0 && std::abs(z - h.lo) <= tolerance) up = false;
      else return false;
      for (uint32_t v : loop)
        if (std::abs(w.verts[v].z - z) > tolerance) return false;
      if (!up) std::reverse(loop.begin(), loop.end());
      for (uint32_t& v : loop) v += base;
      const double plane = up ? h.hi : h.lo;
      auto it = std::find_if(mouths.begin(), mouths.end(), [&](const Mouth& mo) { return mo.z == plane && mo.up == up; });
      if (it == mouths.end()) it = mouths.insert(mouths.end(), Mouth{plane, up, {}});
      it->loops.push_back(std::move(loop));
    }
  }
  if (mouths.empty()) return false;
  std::vector<std::array<uint32_t, 3>> added;
  std::vector<double> addedProps;
  for (const Mouth& mouth : mouths)
    if (!CutMouth(m, keep, mouth, tolerance, added, addedProps)) return false;
  KeepFaces(m, keep);
  m.tris.insert(m.tris.end(), added.begin(), added.end());
  m.tris.insert(m.tris.end(), walls.begin(), walls.end());
  m.faceProps.insert(m.faceProps.end(), addedProps.begin(), addedProps.end());
  m.faceProps.insert(m.faceProps.end(), wallProps.begin(), wallProps.end());
  if (m.verts.size() > UINT32_MAX || !IsClosedOriented(m.tris)) return false;
  CompactVertices(m);
  m.walled = std::make_shared<const WalledParts>(WalledParts{solid, holes});
  *out = MakeManifold(std::move(m));
  return true;
}

Manifold ConvexPrism(const SimplePolygon& rim, double lo, double hi) {
  MeshGL64 mesh;
  const uint64_t n = rim.size();
  for (double z : {lo, hi})
    for (const vec2& p : rim) mesh.vertProperties.insert(mesh.vertProperties.end(), {p.x, p.y, z});
  for (uint64_t i = 1; i + 1 < n; ++i) {
    mesh.triVerts.insert(mesh.triVerts.end(), {0, i + 1, i});
    mesh.triVerts.insert(mesh.triVerts.end(), {n, n + i, n + i + 1});
  }
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t j = (i + 1) % n;
    mesh.triVerts.insert(mesh.triVerts.end(), {i, j, n + j});
    mesh.triVerts.insert(mesh.triVerts.end(), {i, n + j, n + i});
  }
  return Manifold(mesh);
}

PrismSide SideOfPrism(const HoleWall& h, const Manifold& m, double tolerance) {
  const MeshData& solid = *m.Data();
  const Hole prism = PrismOf(h, tolerance);
  Box box;
  for (const vec3& v : solid.verts) box.Union(v);
  if (!box.Overlaps(prism.box)) return PrismSide::Outside;
  if (ReachesInto(h, solid, tolerance)) return PrismSide::Reaches;
  // No face within the prism: its middle is as inside as all of it.
  const vec2 centre = prism.centre;
  for (size_t i = 0; i < h.rim.size() + 1; ++i) {
    const vec2 p = i == 0 ? centre : centre + (h.rim[i - 1] - centre) * 0.37;
    const int side = InsideByRay(solid, p, (h.lo + h.hi) / 2);
    if (side != 0) return side > 0 ? PrismSide::Inside : PrismSide::Outside;
  }
  return PrismSide::Reaches;
}

}  // namespace kernel
