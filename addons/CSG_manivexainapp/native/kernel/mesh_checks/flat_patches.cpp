// Patches of one plane triangulated afresh from their outline (flat_patches.h). Only exact
// orientation tests on the doubles decide; nothing is constructed.
#include "mesh_checks/flat_patches.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mesh_checks/mesh_topology.h"
#include "mesh_checks/result_check.h"
#include "outlines/ears.h"

namespace kernel {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;

// How far a patch reaches from the faces it is laid for, in rings of faces across edges,
// tried in turn; and the most faces and outline corners one may have, as cutting ears
// costs the cube of the outline.
constexpr int kRings[] = {1, 2, 4, 8};
constexpr size_t kMostFaces = 2048, kMostCorners = 256;

struct Plane {
  vec3 at, n;  // a point on it, its unit normal
  int drop;    // the axis the normal runs along most: the outline is seen along it
};

struct Mesh {
  MeshData& m;
  std::unordered_map<uint64_t, uint32_t> faceOf;  // directed edge -> face
  std::vector<char> dead;

  vec3 P(uint32_t v) const { return m.verts[v]; }
  // Twice the area and the longest edge.
  void Shape(uint32_t f, double* area2, double* longest) const {
    const Tri& t = m.tris[f];
    const vec3 a = P(t[0]), b = P(t[1]), c = P(t[2]);
    const vec3 n = Cross(b - a, c - a);
    *area2 = std::sqrt(Dot(n, n));
    *longest = std::sqrt(std::fmax(Dot(b - a, b - a), std::fmax(Dot(c - b, c - b), Dot(a - c, a - c))));
  }
  // No wider than `reach` across its longest edge: the faces rounding turns over.
  bool Thin(uint32_t f, double reach) const {
    double area2, longest;
    Shape(f, &area2, &longest);
    return !(area2 > reach * longest);
  }
  bool SameLook(uint32_t f, uint32_t g) const {
    for (int c = 0; c < m.numProp; ++c)
      if (m.faceProps[f * m.numProp + c] != m.faceProps[g * m.numProp + c]) return false;
    return true;
  }
  uint32_t Across(uint32_t f, int k) const {
    const Tri& t = m.tris[f];
    const auto it = faceOf.find(EdgeKey(t[(k + 1) % 3], t[k]));
    return it == faceOf.end() ? UINT32_MAX : it->second;
  }
};

bool OnPlane(const Plane& pl, const vec3& v, double reach) { return std::fabs(Dot(pl.n, v - pl.at)) <= reach; }

// The plane of a face wide enough that rounding tilts it by far less than the reach over
// the patch.
bool PlaneOf(const Mesh& mesh, uint32_t f, double reach, Plane* out) {
  double area2, longest;
  mesh.Shape(f, &area2, &longest);
  if (!(area2 > 1e3 * reach * longest)) return false;
  const Tri& t = mesh.m.tris[f];
  const vec3 a = mesh.P(t[0]);
  const vec3 n = Cross(mesh.P(t[1]) - a, mesh.P(t[2]) - a) * (1 / area2);
  const double c[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
  const int drop = c[0] >= c[1] && c[0] >= c[2] ? 0 : c[1] >= c[2] ? 1 : 2;
  *out = {a, n, drop};
  return true;
}

K::Point_2 Seen(const Plane& pl, const vec3& v) {
  const double c[3] = {v.x, v.y, v.z};
  return K::Point_2(c[(pl.drop + 1) % 3], c[(pl.drop + 2) % 3]);
}

// The faces on the plane, alike in look with `seed`, within `rings` of it across edges.
std::vector<uint32_t> Patch(const Mesh& mesh, uint32_t seed, const Plane& pl, double reach, int rings) {
  std::vector<uint32_t> faces{seed};
  std::unordered_map<uint32_t, int> ring{{seed, 0}};
  for (size_t i = 0; i < faces.size(); ++i) {
    const uint32_t f = faces[i];
    if (ring[f] >= rings) continue;
    for (int k = 0; k < 3; ++k) {
      const uint32_t g = mesh.Across(f, k);
      if (g == UINT32_MAX || mesh.dead[g] || ring.count(g) || !mesh.SameLook(seed, g)) continue;
      const Tri& t = mesh.m.tris[g];
      if (!(OnPlane(pl, mesh.P(t[0]), reach) && OnPlane(pl, mesh.P(t[1]), reach) && OnPlane(pl, mesh.P(t[2]), reach))) continue;
      ring[g] = ring[f] + 1;
      faces.push_back(g);
      if (faces.size() > kMostFaces) return {};
    }
  }
  return faces;
}

// The outline of a patch that is a disk, in the order of its faces' edges; empty otherwise.
std::vector<uint32_t> Outline(const Mesh& mesh, const std::vector<uint32_t>& faces) {
  std::unordered_set<uint32_t> in(faces.begin(), faces.end());
  std::unordered_map<uint32_t, uint32_t> next;
  std::unordered_set<uint32_t> corners;
  for (uint32_t f : faces)
    for (int k = 0; k < 3; ++k) {
      const Tri& t = mesh.m.tris[f];
      corners.insert(t[k]);
      const uint32_t g = mesh.Across(f, k);
      if (g != UINT32_MAX && in.count(g)) continue;
      if (!next.emplace(t[k], t[(k + 1) % 3]).second) return {};  // the outline meets itself
    }
  if (next.size() < 3 || next.size() > kMostCorners) return {};
  // A disk: one loop through every outline corner, and V - E + F = 1.
  const size_t edges = (3 * faces.size() + next.size()) / 2;
  if (corners.size() + faces.size() != edges + 1) return {};
  std::vector<uint32_t> loop;
  uint32_t v = next.begin()->first;
  for (size_t i = 0; i <= next.size(); ++i) {
    loop.push_back(v);
    const auto it = next.find(v);
    if (it == next.end()) return {};
    v = it->second;
    if (v == loop.front()) break;
  }
  if (loop.size() != next.size() || v != loop.front()) return {};
  return loop;
}

// The outline cut into triangles by ears, best shaped first, that face `side` as seen along
// the plane's axis and hold no other corner of it, their new edges none that faces outside
// the patch already have. Empty where no ear is left.
std::vector<Tri> PatchEars(const Mesh& mesh, const Plane& pl, const std::vector<uint32_t>& loop, CGAL::Orientation side,
                           const std::unordered_set<uint32_t>& patch) {
  std::vector<K::Point_2> p;
  for (uint32_t v : loop) p.push_back(Seen(pl, mesh.P(v)));
  auto taken = [&](uint32_t a, uint32_t b) {
    for (uint64_t k : {EdgeKey(a, b), EdgeKey(b, a)}) {
      const auto it = mesh.faceOf.find(k);
      if (it != mesh.faceOf.end() && !patch.count(it->second)) return true;
    }
    return false;
  };
  auto worstCos = [&](size_t a, size_t b, size_t c) {
    auto at = [&](size_t x, size_t y, size_t z) {
      const double ux = p[y].x() - p[x].x(), uy = p[y].y() - p[x].y(), wx = p[z].x() - p[x].x(), wy = p[z].y() - p[x].y();
      const double d = std::sqrt((ux * ux + uy * uy) * (wx * wx + wy * wy));
      return d > 0 ? (ux * wx + uy * wy) / d : 1.0;
    };
    return std::max({at(a, b, c), at(b, c, a), at(c, a, b)});
  };
  auto turn = [&](size_t a, size_t b, size_t c) { return CGAL::orientation(p[a], p[b], p[c]); };
  auto apart = [&](size_t a, size_t b, size_t c, size_t q) {
    return !CGAL::do_overlap(p[a].bbox() + p[b].bbox() + p[c].bbox(), p[q].bbox());
  };
  auto allowed = [&](size_t a, size_t c) { return !taken(loop[a], loop[c]); };
  std::vector<std::array<size_t, 3>> ears;
  if (!CutEars(loop.size(), side, turn, apart, allowed, worstCos, &ears)) return {};
  std::vector<Tri> out;
  for (const auto& [a, b, c] : ears) out.push_back({loop[a], loop[b], loop[c]});
  return out;
}

// Lays the patch of `faces` anew from its outline, when the new faces are no thinner than
// the reach and cross none of the faces at their corners. True when it did.
bool Relay(Mesh& mesh, const std::vector<uint32_t>& faces, const Plane& pl, double reach) {
  const std::vector<uint32_t> loop = Outline(mesh, faces);
  if (loop.empty()) return false;
  const double n[3] = {pl.n.x, pl.n.y, pl.n.z};
  const CGAL::Orientation side = n[pl.drop] > 0 ? CGAL::POSITIVE : CGAL::NEGATIVE;
  const std::unordered_set<uint32_t> patch(faces.begin(), faces.end());
  const std::vector<Tri> tris = PatchEars(mesh, pl, loop, side, patch);
  if (tris.empty() || tris.size() > faces.size()) return false;
  MeshData& m = mesh.m;
  // The new faces in the patch's first places (in index order), the rest of them gone.
  std::vector<uint32_t> slots(faces);
  std::sort(slots.begin(), slots.end());
  std::vector<Tri> before;
  for (uint32_t f : slots) before.push_back(m.tris[f]);
  const uint32_t look = faces.front();
  auto put = [&](const std::vector<Tri>& now) {
    for (uint32_t f : slots) {
      const Tri& t = m.tris[f];
      if (!mesh.dead[f])
        for (int k = 0; k < 3; ++k) mesh.faceOf.erase(EdgeKey(t[k], t[(k + 1) % 3]));
    }
    for (size_t i = 0; i < slots.size(); ++i) {
      const uint32_t f = slots[i];
      mesh.dead[f] = i >= now.size();
      if (mesh.dead[f]) continue;
      m.tris[f] = now[i];
      for (int k = 0; k < 3; ++k) mesh.faceOf[EdgeKey(now[i][k], now[i][(k + 1) % 3])] = f;
    }
  };
  // All faces of a patch look alike: the new ones take the look of the first.
  std::vector<double> lookProps(m.faceProps.begin() + look * m.numProp, m.faceProps.begin() + (look + 1) * m.numProp);
  put(tris);
  bool ok = true;
  std::vector<uint32_t> fresh(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(tris.size()));
  for (uint32_t f : fresh) ok = ok && !mesh.Thin(f, reach);
  if (ok) {
    MeshData alive;
    alive.verts = m.verts;
    std::vector<uint32_t> at(m.tris.size(), UINT32_MAX);
    for (uint32_t f = 0; f < m.tris.size(); ++f)
      if (!mesh.dead[f]) at[f] = static_cast<uint32_t>(alive.tris.size()), alive.tris.push_back(m.tris[f]);
    std::vector<uint32_t> asked;
    for (uint32_t f : fresh) asked.push_back(at[f]);
    ok = !CrossesAtFaces(alive, asked);
  }
  if (!ok) {
    // Back as it was: the slots held the patch's faces in this order.
    put(before);
    return false;
  }
  for (uint32_t f : fresh)
    for (int c = 0; c < m.numProp; ++c) m.faceProps[f * m.numProp + c] = lookProps[c];
  return true;
}

}  // namespace

size_t LayFlatPatches(MeshData& m, const std::vector<char>& seeds, double reach) {
  if (!(reach > 0) || seeds.size() != m.tris.size()) return 0;
  Mesh mesh{m, {}, std::vector<char>(m.tris.size(), 0)};
  mesh.faceOf.reserve(3 * m.tris.size());
  for (uint32_t f = 0; f < m.tris.size(); ++f)
    for (int k = 0; k < 3; ++k) mesh.faceOf[EdgeKey(m.tris[f][k], m.tris[f][(k + 1) % 3])] = f;
  std::vector<char> laid(m.tris.size(), 0);
  size_t count = 0;
  for (uint32_t s = 0; s < m.tris.size(); ++s) {
    // Patches are laid for the faces rounding turned over; a wide face that crosses lies
    // beside one, and its patch takes it in.
    if (!seeds[s] || laid[s] || mesh.dead[s] || !mesh.Thin(s, reach)) continue;
    // The planes it may belong to: of the wide faces at its corners, those it lies on.
    std::vector<std::pair<double, uint32_t>> around;
    std::unordered_set<uint32_t> seen;
    for (int k = 0; k < 3; ++k) {
      // The fan about each corner, across edges.
      uint32_t f = s;
      for (size_t step = 0; step < 64; ++step) {
        const Tri& t = m.tris[f];
        int at = 0;
        while (at < 3 && t[at] != m.tris[s][k]) ++at;
        if (at == 3) break;
        const uint32_t g = mesh.Across(f, (at + 2) % 3);
        if (g == UINT32_MAX || g == s) break;
        if (seen.insert(g).second && !mesh.dead[g]) {
          double area2, longest;
          mesh.Shape(g, &area2, &longest);
          around.push_back({area2, g});
        }
        f = g;
      }
    }
    std::sort(around.begin(), around.end(), [](const auto& x, const auto& y) { return x.first > y.first || (x.first == y.first && x.second < y.second); });
    bool done = false;
    for (const auto& [area2, g] : around) {
      Plane pl;
      if (done || !PlaneOf(mesh, g, reach, &pl) || !mesh.SameLook(s, g)) continue;
      const Tri& t = m.tris[s];
      if (!(OnPlane(pl, mesh.P(t[0]), reach) && OnPlane(pl, mesh.P(t[1]), reach) && OnPlane(pl, mesh.P(t[2]), reach))) continue;
      for (int rings : kRings) {
        const std::vector<uint32_t> faces = Patch(mesh, s, pl, reach, rings);
        if (faces.empty()) break;
        if (!Relay(mesh, faces, pl, reach)) continue;
        for (uint32_t f : faces) laid[f] = 1;
        ++count;
        done = true;
        break;
      }
    }
  }
  if (count == 0) return 0;
  std::vector<char> keep(m.tris.size());
  for (size_t f = 0; f < keep.size(); ++f) keep[f] = !mesh.dead[f];
  KeepFaces(m, keep);
  CompactVertices(m);
  m.checked = Verdict::Unknown;
  return count;
}

}  // namespace kernel
