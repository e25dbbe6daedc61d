// Splitting meshes into closed shells at edges that carry more than two faces.
#include "kernel/shell_split.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "mesh_checks/mesh_topology.h"

namespace kernel {

namespace {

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

  std::vector<uint32_t> partner;
  if (!PairAcrossEdges(verts, tris, &partner, &out.splitEdges, &out.openEdges)) return out;
  // A vertex copy per fan: a corner and the corner of the same vertex in the face paired
  // across its outgoing edge lie in one fan.
  VertexSets fans(tris.size() * 3);
  VertexSets shells(tris.size());
  for (uint32_t c = 0; c < tris.size() * 3; ++c) {
    const uint32_t p = partner[c];
    fans.Join(c, p / 3 * 3 + (p % 3 + 1) % 3);
    shells.Join(c / 3, p / 3);
  }
  const std::vector<uint32_t> fanOf = fans.Roots(), shellOf = shells.Roots();

  // One mesh per shell, shells in the order of their first face, vertices in first use. In
  // floats, as the mesh came, so that each shell is known as precisely as the mesh.
  std::unordered_map<uint32_t, size_t> shellIndex;
  std::vector<MeshGL> parts;
  std::vector<std::unordered_map<uint32_t, uint32_t>> copyOf;
  for (uint32_t f = 0; f < tris.size(); ++f) {
    auto [it, fresh] = shellIndex.emplace(shellOf[f], parts.size());
    if (fresh) {
      parts.emplace_back();
      parts.back().numProp = 3;
      copyOf.emplace_back();
    }
    MeshGL& part = parts[it->second];
    for (uint32_t i = 0; i < 3; ++i) {
      auto [v, added] = copyOf[it->second].emplace(fanOf[f * 3 + i], static_cast<uint32_t>(part.vertProperties.size() / 3));
      if (added) {
        const vec3& p = verts[tris[f][i]];
        part.vertProperties.insert(part.vertProperties.end(), {float(p.x), float(p.y), float(p.z)});
      }
      part.triVerts.push_back(v->second);
    }
  }
  std::vector<Manifold> solids;
  for (const MeshGL& part : parts) {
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
