// Splitting meshes into closed shells at edges that carry more than two faces.
#include "kernel/shell_split.h"

#include <algorithm>
#include <cmath>

#include "mesh_checks/mesh_topology.h"

namespace kernel {

ShellSplit SplitIntoShells(const MeshGL& mesh) {
  ShellSplit out;
  const size_t nv = mesh.numProp >= 3 ? mesh.vertProperties.size() / mesh.numProp : 0;
  MeshData m;
  for (size_t i = 0; i < nv; ++i)
    m.verts.emplace_back(mesh.vertProperties[i * mesh.numProp], mesh.vertProperties[i * mesh.numProp + 1],
                         mesh.vertProperties[i * mesh.numProp + 2]);
  for (size_t f = 0; f + 2 < mesh.triVerts.size(); f += 3) {
    const Tri t{mesh.triVerts[f], mesh.triVerts[f + 1], mesh.triVerts[f + 2]};
    if (t[0] >= nv || t[1] >= nv || t[2] >= nv) {
      out.status = Status::VertexOutOfBounds;
      return out;
    }
    if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0]) m.tris.push_back(t);
  }
  out.status = Status::NotManifold;
  // A wall between two shells that share a face, or a sheet with solid on neither side: the
  // region the shells enclose is the same without them.
  out.foldedPairs = DropFoldedPairs(m);
  if (m.tris.empty()) return out;

  std::vector<uint32_t> partner;
  if (!PairAcrossEdges(m.verts, m.tris, &partner, &out.splitEdges, &out.openEdges)) return out;
  // A vertex copy per fan; the shells are the faces joined across edges.
  SplitFans(m, partner);
  VertexSets shells(m.tris.size());
  for (uint32_t c = 0; c < m.tris.size() * 3; ++c) shells.Join(c / 3, partner[c] / 3);
  const std::vector<uint32_t> shellOf = shells.Roots();

  // One mesh per shell, shells in the order of their first face, vertices in first use. In
  // floats, as the mesh came, so that each shell is known as precisely as the mesh. Each
  // vertex now serves one fan, so one shell, and is numbered once.
  std::vector<uint32_t> partOf(m.tris.size(), UINT32_MAX), local(m.verts.size(), UINT32_MAX);
  std::vector<MeshGL> parts;
  for (uint32_t f = 0; f < m.tris.size(); ++f) {
    uint32_t& k = partOf[shellOf[f]];
    if (k == UINT32_MAX) k = static_cast<uint32_t>(parts.size()), parts.emplace_back();
    MeshGL& part = parts[k];
    for (uint32_t v : m.tris[f]) {
      if (local[v] == UINT32_MAX) {
        local[v] = static_cast<uint32_t>(part.NumVert());
        part.vertProperties.insert(part.vertProperties.end(), {float(m.verts[v].x), float(m.verts[v].y), float(m.verts[v].z)});
      }
      part.triVerts.push_back(local[v]);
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
  std::vector<std::vector<Manifold>> members(shells.size());
  for (uint32_t i = 0; i < shells.size(); ++i) members[group[i]].push_back(shells[i]);
  std::vector<Manifold> united;
  for (const std::vector<Manifold>& m : members)
    if (!m.empty()) united.push_back(m.size() == 1 ? m.front() : Manifold::BatchBoolean(m, OpType::Add));
  if (united.size() == 1) return united.front();
  std::vector<const MeshData*> parts;
  for (const Manifold& u : united)
    if (!u.IsEmpty()) parts.push_back(u.Data().get());
  return Concatenate(parts);
}

}  // namespace kernel
