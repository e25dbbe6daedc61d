// Walls set into prism holes: the faces the holes open are triangulated anew around their
// rims and the walls joined there; see kernel/hole_walls.h.
#include "kernel/hole_walls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "kernel/mesh_data.h"
#include "kernel/mesh_topology.h"
#include "kernel/triangulate.h"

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
    const double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
    if (len > 0 && (ex * (p.y - a.y) - ey * (p.x - a.x)) / len < -tol) return false;
  }
  return true;
}

bool Contains(const Box& b, const vec3& p);

struct Hole {
  const HoleWall* h;
  Box box;  // the prism grown by the tolerance
};

// The faces of `d` on the prism's side (and on its floor or ceiling), marked in `drop`.
// Returns how many.
size_t MarkPrismFaces(const MeshData& d, const Hole& hole, double tol, std::vector<char>& drop) {
  const HoleWall& h = *hole.h;
  const double cap = h.floor < 0 ? h.lo : h.hi;
  size_t n = 0;
  for (size_t f = 0; f < d.tris.size(); ++f) {
    const vec3* v[3] = {&d.verts[d.tris[f][0]], &d.verts[d.tris[f][1]], &d.verts[d.tris[f][2]]};
    bool inBox = true;
    for (const vec3* p : v) inBox = inBox && Contains(hole.box, *p);
    if (!inBox) continue;
    const double zMin = std::min({v[0]->z, v[1]->z, v[2]->z}), zMax = std::max({v[0]->z, v[1]->z, v[2]->z});
    bool side = zMax - zMin > tol;
    for (const vec3* p : v) side = side && OnRim(h.rim, *p, tol);
    bool floor = h.floor != 0;
    for (const vec3* p : v) floor = floor && std::abs(p->z - cap) <= tol && InRim(h.rim, *p, tol);
    if (side || floor) {
      drop[f] = 1;
      ++n;
    }
  }
  return n;
}

bool Contains(const Box& b, const vec3& p) {
  return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z &&
         p.z <= b.max.z;
}

bool Near(const vec3& a, const vec3& b, double tol) {
  return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol && std::abs(a.z - b.z) <= tol;
}

// Does the triangle, seen from above, overlap the convex, counter-clockwise outline grown by
// tol? Separating axes: the outline's edges and the triangle's.
bool Overlaps(const SimplePolygon& rim, const vec3* t[3], double tol) {
  auto separates = [&](double nx, double ny, double grow) {
    const double len = std::hypot(nx, ny);
    if (!(len > 0)) return false;
    nx /= len, ny /= len;
    double rimLo = 1e300, rimHi = -1e300, triLo = 1e300, triHi = -1e300;
    for (const vec2& p : rim) rimLo = std::min(rimLo, nx * p.x + ny * p.y), rimHi = std::max(rimHi, nx * p.x + ny * p.y);
    for (int k = 0; k < 3; ++k) {
      const double d = nx * t[k]->x + ny * t[k]->y;
      triLo = std::min(triLo, d), triHi = std::max(triHi, d);
    }
    return triLo > rimHi + grow || rimLo > triHi + grow;
  };
  for (size_t i = 0; i < rim.size(); ++i) {
    const vec2 a = rim[i], b = rim[(i + 1) % rim.size()];
    if (separates(b.y - a.y, a.x - b.x, tol)) return false;
  }
  for (int k = 0; k < 3; ++k) {
    const vec3 &a = *t[k], &b = *t[(k + 1) % 3];
    if (separates(b.y - a.y, a.x - b.x, tol)) return false;
  }
  return true;
}

double Area2D(const vec3& a, const vec3& b, const vec3& c) {
  return ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

// One open end of a hole: the rim polygon at z, in the top (up) or bottom face.
struct Mouth {
  size_t hole;
  double z;
  bool up;
  std::vector<uint32_t> points;  // the rim's points in the result, in rim order
};

// Cuts the rims of `mouths` (all in the plane z, facing up or down) out of the body's faces
// in that plane: those faces are triangulated anew around them. False when a rim does not
// lie wholly inside those faces, apart from the others.
bool CutMouths(MeshData& m, std::vector<char>& dropped, const std::vector<HoleWall>& holes,
               std::vector<Mouth*>& mouths, double tol, std::vector<std::array<uint32_t, 3>>& added) {
  const double z = mouths.front()->z;
  const bool up = mouths.front()->up;
  std::vector<size_t> faces;
  double oldArea = 0;
  for (size_t f = 0; f < m.tris.size(); ++f) {
    if (dropped[f]) continue;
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
  // The boundary of those faces, as loops seen from above (counter-clockwise outside).
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (size_t f : faces)
    for (int k = 0; k < 3; ++k) {
      uint32_t a = m.tris[f][k], b = m.tris[f][(k + 1) % 3];
      if (!up) std::swap(a, b);
      ++edges[{a, b}];
    }
  std::map<uint32_t, uint32_t> next;
  for (const auto& [e, count] : edges) {
    if (count != 1) return false;
    if (edges.count({e.second, e.first})) continue;
    if (!next.emplace(e.first, e.second).second) return false;  // a pinched boundary
  }
  std::vector<vec2> points;
  std::vector<uint32_t> vertexOf;
  std::map<uint32_t, uint32_t> pointOf;
  std::vector<std::vector<uint32_t>> contours;
  for (const auto& [start, unused] : next) {
    if (pointOf.count(start)) continue;
    std::vector<uint32_t> loop;
    for (uint32_t v = start; !pointOf.count(v);) {
      pointOf[v] = static_cast<uint32_t>(points.size());
      points.push_back({m.verts[v].x, m.verts[v].y});
      vertexOf.push_back(v);
      loop.push_back(pointOf[v]);
      auto it = next.find(v);
      if (it == next.end()) return false;
      v = it->second;
    }
    contours.push_back(std::move(loop));
  }
  double rimArea = 0;
  for (Mouth* mouth : mouths) {
    const SimplePolygon& rim = holes[mouth->hole].rim;
    std::vector<uint32_t> loop;
    for (size_t i = rim.size(); i-- > 0;) {
      loop.push_back(static_cast<uint32_t>(points.size()));
      points.push_back(rim[i]);
      vertexOf.push_back(static_cast<uint32_t>(m.verts.size()));
      m.verts.push_back({rim[i].x, rim[i].y, z});
    }
    for (size_t i = 0; i < rim.size(); ++i) mouth->points.push_back(vertexOf[loop[rim.size() - 1 - i]]);
    rimArea += std::abs(SignedArea(rim));
    contours.push_back(std::move(loop));
  }
  std::vector<std::array<uint32_t, 3>> tris;
  try {
    tris = TriangulateContours(points, contours);
  } catch (const KernelError&) {
    return false;  // a rim crosses the faces' edges or another rim
  }
  double newArea = 0;
  for (auto& t : tris) {
    for (uint32_t& v : t) v = vertexOf[v];
    newArea += Area2D(m.verts[t[0]], m.verts[t[1]], m.verts[t[2]]);
    if (!up) std::swap(t[1], t[2]);
  }
  // Each rim must take its own area from the faces: none reaches past them or into another.
  if (!(std::abs(oldArea - rimArea - newArea) <= 1e-9 * oldArea)) return false;
  for (size_t f : faces) dropped[f] = 1;
  added.insert(added.end(), tris.begin(), tris.end());
  return true;
}

}  // namespace

bool SetWallsIntoHoles(const Manifold& solid, const std::vector<HoleWall>& holes, double tolerance,
                       Manifold* out) {
  if (solid.IsEmpty() || holes.empty() || !(tolerance > 0) || solid.NumProp() != 0) return false;
  const MeshData& body = *solid.Data();
  MeshData m;
  m.verts = body.verts;
  m.tris = body.tris;
  std::vector<char> dropped(m.tris.size(), 0);
  std::vector<Mouth> mouths;
  for (size_t k = 0; k < holes.size(); ++k) {
    const HoleWall& h = holes[k];
    if (h.rim.size() < 3 || h.wall.IsEmpty() || h.wall.NumProp() != 0 || !(h.hi > h.lo)) return false;
    // Nothing of the body may reach into the prism: then all of it is inside the body.
    for (const auto& t : body.tris) {
      const vec3* v[3] = {&body.verts[t[0]], &body.verts[t[1]], &body.verts[t[2]]};
      const double zMin = std::min({v[0]->z, v[1]->z, v[2]->z}), zMax = std::max({v[0]->z, v[1]->z, v[2]->z});
      if (zMax <= h.lo + tolerance || zMin >= h.hi - tolerance) continue;
      if (Overlaps(h.rim, v, tolerance)) return false;
    }
    if (h.floor >= 0) mouths.push_back({k, h.lo, false, {}});
    if (h.floor <= 0) mouths.push_back({k, h.hi, true, {}});
  }
  std::vector<std::array<uint32_t, 3>> added;
  std::vector<char> done(mouths.size(), 0);
  for (size_t i = 0; i < mouths.size(); ++i) {
    if (done[i]) continue;
    std::vector<Mouth*> plane;
    for (size_t j = i; j < mouths.size(); ++j)
      if (!done[j] && mouths[j].z == mouths[i].z && mouths[j].up == mouths[i].up) {
        plane.push_back(&mouths[j]);
        done[j] = 1;
      }
    if (!CutMouths(m, dropped, holes, plane, tolerance, added)) return false;
  }
  std::vector<std::array<uint32_t, 3>> kept;
  for (size_t f = 0; f < m.tris.size(); ++f)
    if (!dropped[f]) kept.push_back(m.tris[f]);
  kept.insert(kept.end(), added.begin(), added.end());

  for (size_t k = 0; k < holes.size(); ++k) {
    const HoleWall& h = holes[k];
    const MeshData& w = *h.wall.Data();
    Box box;
    for (const vec2& p : h.rim) box.Union(vec3{p.x, p.y, h.lo}), box.Union(vec3{p.x, p.y, h.hi});
    box.min = box.min - vec3{tolerance, tolerance, tolerance};
    box.max = box.max + vec3{tolerance, tolerance, tolerance};
    std::vector<char> drop(w.tris.size(), 0);
    if (MarkPrismFaces(w, {&h, box}, tolerance, drop) == 0) return false;
    std::vector<uint32_t> rimPoints;
    for (const Mouth& mouth : mouths)
      if (mouth.hole == k) rimPoints.insert(rimPoints.end(), mouth.points.begin(), mouth.points.end());
    // The wall's points on its dropped faces that stay in use lie on a rim: they become the
    // rim's points of the cut faces.
    std::vector<int64_t> index(w.verts.size(), -1);
    std::vector<char> onDropped(w.verts.size(), 0);
    for (size_t f = 0; f < w.tris.size(); ++f)
      if (drop[f])
        for (uint32_t v : w.tris[f]) onDropped[v] = 1;
    for (size_t f = 0; f < w.tris.size(); ++f) {
      if (drop[f]) continue;
      std::array<uint32_t, 3> t;
      for (int j = 0; j < 3; ++j) {
        const uint32_t v = w.tris[f][j];
        if (index[v] < 0) {
          if (onDropped[v]) {
            for (uint32_t b : rimPoints)
              if (Near(w.verts[v], m.verts[b], tolerance)) {
                index[v] = b;
                break;
              }
            if (index[v] < 0) return false;
          } else {
            index[v] = static_cast<int64_t>(m.verts.size());
            m.verts.push_back(w.verts[v]);
          }
        }
        t[j] = static_cast<uint32_t>(index[v]);
      }
      kept.push_back(t);
    }
  }
  if (m.verts.size() > UINT32_MAX || !IsClosedOriented(kept)) return false;
  m.tris.swap(kept);
  CompactVertices(m);
  *out = MakeManifold(std::move(m));
  return true;
}

}  // namespace kernel
