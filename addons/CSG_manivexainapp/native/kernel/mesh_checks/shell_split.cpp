// Splitting meshes into closed shells at edges that carry more than two faces.
#include "kernel/shell_split.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "mesh_checks/mesh_topology.h"

namespace kernel {

namespace {

// Faces whose half-planes about an edge differ by less than this (radians) lie on one
// plane: rounding of the third corner must not decide which of two coinciding faces comes
// first.
constexpr double kSameAngle = 1e-12;

constexpr double kTwoPi = 6.283185307179586;

vec3 Cross(const vec3& a, const vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// One side of a face along an edge: face f, corner i, the edge t[i] -> t[i + 1].
struct Half {
  uint32_t face;
  uint8_t corner;
};

struct Around {
  Half half;
  bool opens;  // runs from the edge's higher vertex to its lower one
  double angle;
  int group = 0;
};

// Pairs the faces about one edge from `lo` to `hi` (lo < hi). A face that runs lo -> hi has
// its solid on the side of decreasing angle about the axis lo -> hi, one that runs back on
// the side of increasing angle: in increasing angle a face running back opens a wedge of
// solid and the next face running forward closes it. Coinciding faces close before they
// open (no wedge of zero thickness), and repeated shells pair with themselves.
void PairAround(const std::vector<vec3>& verts, const std::vector<Tri>& tris, uint32_t lo, uint32_t hi,
                std::vector<Around>& faces, std::vector<uint64_t>& partner) {
  const vec3 axis = verts[hi] - verts[lo];
  const double len = std::sqrt(Dot(axis, axis));
  const vec3 d = len > 0 ? vec3{axis.x / len, axis.y / len, axis.z / len} : vec3{0, 0, 0};
  vec3 u{0, 0, 0}, v{0, 0, 0};
  for (Around& a : faces) {
    const Tri& t = tris[a.half.face];
    const uint32_t third = t[(a.half.corner + 2) % 3];
    const vec3 w0 = verts[third] - verts[lo];
    const vec3 w = w0 - d * Dot(w0, d);
    if (&a == &faces.front()) {
      const double wl = std::sqrt(Dot(w, w));
      u = wl > 0 ? vec3{w.x / wl, w.y / wl, w.z / wl} : vec3{0, 0, 0};
      v = Cross(d, u);
    }
    double angle = std::atan2(Dot(w, v), Dot(w, u));
    if (angle < 0) angle += kTwoPi;
    if (angle > kTwoPi - kSameAngle) angle = 0;
    a.angle = angle;
  }
  std::sort(faces.begin(), faces.end(), [](const Around& a, const Around& b) { return a.angle < b.angle; });
  int group = 0;
  for (size_t k = 0; k < faces.size(); ++k) {
    if (k > 0 && faces[k].angle - faces[k - 1].angle > kSameAngle) ++group;
    faces[k].group = group;
  }
  // Within one plane: closing faces first, latest written first, then opening ones, earliest
  // first, so that a shell written twice closes each copy with its own faces.
  std::sort(faces.begin(), faces.end(), [](const Around& a, const Around& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.opens != b.opens) return !a.opens;
    return a.opens ? a.half.face < b.half.face : a.half.face > b.half.face;
  });
  // Around the circle: start after the place where the most wedges are still to open.
  const size_t n = faces.size();
  int balance = 0, lowest = 0;
  size_t start = 0;
  for (size_t k = 0; k < n; ++k) {
    balance += faces[k].opens ? 1 : -1;
    if (balance < lowest) lowest = balance, start = k + 1;
  }
  std::vector<const Around*> open;
  for (size_t s = 0; s < n; ++s) {
    const Around& a = faces[(start + s) % n];
    if (a.opens) {
      open.push_back(&a);
      continue;
    }
    const Around* b = open.back();  // balanced, and starting at the lowest point: never empty
    open.pop_back();
    const uint64_t ka = uint64_t(a.half.face) * 3 + a.half.corner, kb = uint64_t(b->half.face) * 3 + b->half.corner;
    partner[ka] = kb;
    partner[kb] = ka;
  }
}

// Drops each face together with one face on the same corners facing the other way: a wall
// between two shells that share a face, or a sheet with solid on neither side. Either way
// the region the shells enclose is the same without them. Returns how many pairs went.
size_t DropFoldedPairs(std::vector<Tri>& tris) {
  std::map<Tri, std::vector<size_t>> unmatched;  // by corners from the lowest, as written
  std::vector<char> gone(tris.size(), 0);
  size_t pairs = 0;
  for (size_t f = 0; f < tris.size(); ++f) {
    Tri key = tris[f];
    std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
    auto back = unmatched.find(Tri{key[0], key[2], key[1]});
    if (back != unmatched.end() && !back->second.empty()) {
      gone[back->second.back()] = gone[f] = 1;
      back->second.pop_back();
      ++pairs;
      continue;
    }
    unmatched[key].push_back(f);
  }
  if (pairs == 0) return 0;
  size_t k = 0;
  for (size_t f = 0; f < tris.size(); ++f)
    if (!gone[f]) tris[k++] = tris[f];
  tris.resize(k);
  return pairs;
}

}  // namespace

ShellSplit SplitIntoShells(const MeshGL& mesh) {
  ShellSplit out;
  const size_t nv = mesh.numProp >= 3 ? mesh.vertProperties.size() / mesh.numProp : 0;
  std::vector<vec3> verts(nv);
  for (size_t i = 0; i < nv; ++i)
    verts[i] = {mesh.vertProperties[i * mesh.numProp], mesh.vertProperties[i * mesh.numProp + 1],
                mesh.vertProperties[i * mesh.numProp + 2]};
  std::vector<Tri> tris;
  for (size_t f = 0; f + 2 < mesh.triVerts.size(); f += 3) {
    const Tri t{mesh.triVerts[f], mesh.triVerts[f + 1], mesh.triVerts[f + 2]};
    if (t[0] >= nv || t[1] >= nv || t[2] >= nv) {
      out.status = Status::VertexOutOfBounds;
      return out;
    }
    if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0]) tris.push_back(t);
  }
  out.status = Status::NotManifold;
  out.foldedPairs = DropFoldedPairs(tris);
  if (tris.empty()) return out;

  // The sides of the faces by undirected edge, in face order.
  std::unordered_map<uint64_t, std::vector<Half>> byEdge;
  byEdge.reserve(tris.size() * 2);
  for (uint32_t f = 0; f < tris.size(); ++f)
    for (uint8_t i = 0; i < 3; ++i) {
      const uint32_t a = tris[f][i], b = tris[f][(i + 1) % 3];
      byEdge[uint64_t(std::min(a, b)) << 32 | std::max(a, b)].push_back({f, i});
    }
  const uint64_t none = UINT64_MAX;
  std::vector<uint64_t> partner(tris.size() * 3, none);
  std::vector<Around> around;
  // The map's order is not the file's: visit the edges in a fixed order, so that the pairing
  // is the same on every run and platform.
  std::vector<uint64_t> keys;
  keys.reserve(byEdge.size());
  for (const auto& [key, halves] : byEdge) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  for (uint64_t key : keys) {
    const std::vector<Half>& halves = byEdge[key];
    const uint32_t lo = static_cast<uint32_t>(key >> 32), hi = static_cast<uint32_t>(key);
    size_t forward = 0;
    for (const Half& h : halves) forward += tris[h.face][h.corner] == lo;
    if (2 * forward != halves.size()) {
      ++out.openEdges;
      continue;
    }
    if (halves.size() == 2) {
      const uint64_t a = uint64_t(halves[0].face) * 3 + halves[0].corner, b = uint64_t(halves[1].face) * 3 + halves[1].corner;
      partner[a] = b;
      partner[b] = a;
      continue;
    }
    ++out.splitEdges;
    around.clear();
    for (const Half& h : halves) around.push_back({h, tris[h.face][h.corner] == hi, 0});
    PairAround(verts, tris, lo, hi, around, partner);
  }
  if (out.openEdges > 0) return out;

  // A vertex copy per fan: a corner and the corner of the same vertex in the face paired
  // across its outgoing edge lie in one fan.
  VertexSets fans(tris.size() * 3);
  VertexSets shells(tris.size());
  for (uint32_t c = 0; c < tris.size() * 3; ++c) {
    const uint64_t p = partner[c];
    const uint32_t g = static_cast<uint32_t>(p / 3), j = static_cast<uint32_t>(p % 3);
    fans.Join(c, g * 3 + (j + 1) % 3);
    shells.Join(c / 3, g);
  }
  const std::vector<uint32_t> fanOf = fans.Roots(), shellOf = shells.Roots();

  // One mesh per shell, shells in the order of their first face, vertices in first use.
  std::unordered_map<uint32_t, size_t> shellIndex;
  std::vector<MeshGL64> parts;
  std::vector<std::unordered_map<uint32_t, uint64_t>> copyOf;
  for (uint32_t f = 0; f < tris.size(); ++f) {
    auto [it, fresh] = shellIndex.emplace(shellOf[f], parts.size());
    if (fresh) {
      parts.emplace_back();
      parts.back().numProp = 3;
      copyOf.emplace_back();
    }
    MeshGL64& part = parts[it->second];
    for (uint32_t i = 0; i < 3; ++i) {
      auto [v, added] = copyOf[it->second].emplace(fanOf[f * 3 + i], part.vertProperties.size() / 3);
      if (added) {
        const vec3& p = verts[tris[f][i]];
        part.vertProperties.insert(part.vertProperties.end(), {p.x, p.y, p.z});
      }
      part.triVerts.push_back(v->second);
    }
  }
  std::vector<Manifold> solids;
  for (const MeshGL64& part : parts) {
    Manifold s(part);
    // A fan that meets itself again along an edge leaves that edge with four faces.
    if (s.GetStatus() != Status::NoError) return out;
    if (!s.IsEmpty()) solids.push_back(std::move(s));
  }
  out.shells = std::move(solids);
  out.status = Status::NoError;
  return out;
}

namespace {

// Boxes that share more than an edge: of their common box at most one side is zero long.
bool ShareMoreThanAnEdge(const Box& a, const Box& b) {
  if (!a.Overlaps(b)) return false;
  const double sides[3] = {std::fmin(a.max.x, b.max.x) - std::fmax(a.min.x, b.min.x),
                           std::fmin(a.max.y, b.max.y) - std::fmax(a.min.y, b.min.y),
                           std::fmin(a.max.z, b.max.z) - std::fmax(a.min.z, b.min.z)};
  int flat = 0;
  for (double s : sides) flat += s <= 0;
  return flat <= 1;
}

}  // namespace

Manifold UniteShells(const std::vector<Manifold>& shells) {
  if (shells.empty()) return Manifold();
  if (shells.size() == 1) return shells.front();
  std::vector<Box> boxes;
  for (const Manifold& s : shells) boxes.push_back(s.BoundingBox());
  VertexSets groups(shells.size());
  for (uint32_t i = 0; i < shells.size(); ++i)
    for (uint32_t j = i + 1; j < shells.size(); ++j)
      if (ShareMoreThanAnEdge(boxes[i], boxes[j])) groups.Join(i, j);
  const std::vector<uint32_t> group = groups.Roots();
  std::vector<Manifold> united;
  for (uint32_t g = 0; g < shells.size(); ++g) {
    std::vector<Manifold> members;
    for (uint32_t i = 0; i < shells.size(); ++i)
      if (group[i] == g) members.push_back(shells[i]);
    if (members.empty()) continue;
    united.push_back(members.size() == 1 ? members.front() : Manifold::BatchBoolean(members, OpType::Add));
  }
  if (united.size() == 1) return united.front();
  std::vector<const MeshData*> parts;
  for (const Manifold& u : united)
    if (!u.IsEmpty()) parts.push_back(u.Data().get());
  return Concatenate(parts);
}

}  // namespace kernel
