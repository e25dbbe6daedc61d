// Index-level checks and repairs on triangle meshes. Kernel-internal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "solids/mesh_data.h"

namespace kernel {

// A directed edge between numbered points, as one key.
inline uint64_t EdgeKey(uint32_t from, uint32_t to) { return static_cast<uint64_t>(from) << 32 | to; }

using Tri = std::array<uint32_t, 3>;

// The directed edges of the faces grouped by their first vertex (a count sort) and sorted by
// the other end, each as the corner it leaves from (face c / 3): a vertex's edges are searched,
// not scanned.
class EdgesFrom {
 public:
  explicit EdgesFrom(const std::vector<Tri>& tris);
  // The entries of one edge a -> b, from the first to one past the last, in face order.
  using Span = std::pair<uint32_t, uint32_t>;
  Span Range(uint32_t a, uint32_t b) const;
  uint32_t Corner(uint32_t k) const { return edges_[k].second; }
  // Calls f(v, w, entries v -> w, entries w -> v) once for every edge between v and w, from
  // its lower end where it runs both ways: by v, then by w.
  template <class F>
  void EachEdge(F&& f) const {
    for (uint32_t v = 0; v + 1 < start_.size(); ++v)
      for (uint32_t k = start_[v], next; k < start_[v + 1]; k = next) {
        const uint32_t w = edges_[k].first;
        next = k + 1;
        while (next < start_[v + 1] && edges_[next].first == w) ++next;
        const Span back = Range(w, v);
        if (w >= v || back.first == back.second) f(v, w, Span{k, next}, back);  // else taken from w
      }
  }

 private:
  std::vector<uint32_t> start_;
  std::vector<std::pair<uint32_t, uint32_t>> edges_;  // other end, corner
};

// Every directed edge is used by exactly one triangle and its reverse by exactly one other:
// closed, consistently oriented and edge-manifold.
bool IsClosedOriented(const std::vector<Tri>& tris);

// For every corner c (face c / 3, the edge from its vertex to the next one) the corner of
// the face across that edge that closes c's inside there: on an edge of two faces the
// other one; on an edge of more, the next one turning about the edge, coinciding faces
// closing before they open and a shell written twice closing each copy with its own
// faces. False where an edge has not as many faces one way as the other (`openEdges` of
// them, their corners unpaired); `splitEdges` counts the edges of more than two faces.
bool PairAcrossEdges(const std::vector<vec3>& verts, const std::vector<Tri>& tris, std::vector<uint32_t>* partner,
                     size_t* splitEdges = nullptr, size_t* openEdges = nullptr);

// Gives every fan of corners about a vertex (corners joined across the edges of `partner`)
// but the first its own copy of the vertex, at the same place. Returns each corner's fan,
// as one corner of it.
std::vector<uint32_t> SplitFans(MeshData& mesh, const std::vector<uint32_t>& partner);

// Gives every extra fan of triangles around a vertex its own copy of that vertex, so that
// two solids meeting in a single point stay a valid halfedge mesh. Needs IsClosedOriented.
void SplitPinchedVertices(MeshData& mesh);

// The same where parts of a closed, consistently oriented surface meet along an edge (four
// faces on it): each face is paired across the edge with the one that closes its inside
// there, and each part gets its own copies of the edge's vertices, moved `part` into the
// part where they are split, so that the parts are apart by position too. False, leaving
// the mesh alone, when faces on one edge cannot be paired so (two lie in one half-plane).
bool SplitTouchingEdges(MeshData& mesh, double part);

// Disjoint sets of vertex indices (path halving), for joining vertices and finding parts.
class VertexSets {
 public:
  explicit VertexSets(size_t n) : parent_(n) {
    for (uint32_t i = 0; i < n; ++i) parent_[i] = i;
  }
  uint32_t Find(uint32_t v) {
    while (parent_[v] != v) v = parent_[v] = parent_[parent_[v]];
    return v;
  }
  // False when a and b were in one set already.
  bool Join(uint32_t a, uint32_t b) {
    const uint32_t ra = Find(a), rb = Find(b);
    if (ra == rb) return false;
    parent_[ra] = rb;
    return true;
  }
  // The same, each set led by its lowest index.
  bool JoinLow(uint32_t a, uint32_t b) { return Find(a) < Find(b) ? Join(b, a) : Join(a, b); }
  std::vector<uint32_t> Roots() {
    std::vector<uint32_t> root(parent_.size());
    for (uint32_t i = 0; i < root.size(); ++i) root[i] = Find(i);
    return root;
  }

 private:
  std::vector<uint32_t> parent_;
};

// Points by place, to find those within `eps` of a point in every coordinate: cells of that
// size, so such points lie in the point's cell or a neighbouring one. With eps 0 the cell is
// the position's bits (-0 taken as 0), and only equal positions meet. Room for `points` is made at once: most
// cells asked about are empty, and a sparse table answers that at the first look.
class PointGrid {
 public:
  explicit PointGrid(double eps, size_t points = 0) : eps_(eps), cellOf_(points) {}
  void Add(const vec3& p, uint32_t id) {
    const uint32_t k = cellOf_.Insert(CellOf(p), static_cast<uint32_t>(ids_.size())).first;
    if (k == ids_.size()) ids_.emplace_back();
    ids_[k].push_back(id);
  }
  // Asks `f` about every point added in the cells that can hold points within eps of p (the
  // caller checks the distance), until it returns true; returns whether it did.
  template <class F>
  bool Near(const vec3& p, F&& f) const {
    const Cell c = CellOf(p);
    const long long reach = eps_ > 0 ? 1 : 0;
    for (long long dx = -reach; dx <= reach; ++dx)
      for (long long dy = -reach; dy <= reach; ++dy)
        for (long long dz = -reach; dz <= reach; ++dz) {
          const uint32_t k = cellOf_.Find({c[0] + dx, c[1] + dy, c[2] + dz});
          if (k == UINT32_MAX) continue;
          for (uint32_t id : ids_[k])
            if (f(id)) return true;
        }
    return false;
  }

 private:
  using Cell = std::array<long long, 3>;
  struct CellBits {
    uint64_t operator()(const Cell& c) const { return MixBits(uint64_t(c[0]) ^ MixBits(uint64_t(c[1]) ^ MixBits(uint64_t(c[2])))); }
  };
  Cell CellOf(const vec3& p) const;
  double eps_;
  IndexOf<Cell, CellBits> cellOf_;  // each cell to its list in ids_
  std::vector<std::vector<uint32_t>> ids_;
};

// Drops vertices that no triangle uses and renumbers the rest in first-use order.
void CompactVertices(MeshData& mesh);

bool AllFinite(const std::vector<vec3>& verts);

// Joins vertices closer than `eps` in every coordinate (eps 0: at the same position), drops the triangles that collapse
// and pairs of triangles folded onto each other, and compacts. Returns how many joins were
// made. Nothing is promised about the result: the caller checks it.
size_t WeldCloseVertices(MeshData& mesh, double eps);

// Groups of vertices that edges no longer than `tolerance` join, each led by its lowest
// index (leader[v] == v for a leader). A group only takes in vertices within the tolerance
// of its leader, so no vertex moves further than that, however long a chain of short edges
// runs (a ring of them stays a ring).
std::vector<uint32_t> JoinShortEdges(const MeshData& in, double tolerance);

// Joins every group of JoinShortEdges at its leader, then drops what collapses as
// WeldCloseVertices does. Vertices of parts that only meet stay apart. Returns how many
// vertices were joined to another; the caller checks the result.
size_t CollapseShortEdges(MeshData& mesh, double eps);

// Removes zero-area "cap" triangles, whose third corner lies on their longest edge, by
// flipping that edge with the neighbour across it; the surface stays where it was. The
// predicates must be exact. Caps that cannot be flipped safely are left. Needs
// IsClosedOriented; the flipped faces take the neighbour's channels.
using CollinearFn = std::function<bool(const vec3&, const vec3&, const vec3&)>;
using StrictlyBetweenFn = std::function<bool(const vec3& a, const vec3& mid, const vec3& b)>;
size_t FlipCaps(MeshData& mesh, const CollinearFn& collinear, const StrictlyBetweenFn& between);

// Keeps the faces whose mark is set, in their order, with their channels; the vertices stay.
void KeepFaces(MeshData& mesh, const std::vector<char>& keep);

// Every corner renumbered through `to` (as it is when `to` is empty); the faces whose corners
// then coincide go, with their channels.
void Renumber(MeshData& mesh, const std::vector<uint32_t>& to);

// Drops each face together with one on the same corners facing the other way, the latest
// before it not yet dropped: a wall between two shells that share a face, or a fold with solid
// on neither side. Returns how many pairs went; the vertices stay.
size_t DropFoldedPairs(MeshData& mesh);

// Drops every connected part (by edges) for which `drop(six times its volume, twice its
// area)` holds, and compacts; with `unlessAll`, nothing when every part would go. Returns
// how many triangles went.
using PartTest = std::function<bool(double volume6, double area2)>;
size_t DropParts(MeshData& mesh, const PartTest& drop, bool unlessAll = false);

// Parts thinner than the kernel's resolution: below it no boolean's answer means anything,
// and no printer makes it.
constexpr double kResolution = 1e-6;
// Drops every connected part (by edges) whose mean thickness, twice its volume over its
// area, is below `thickness`: slivers that a boolean leaves where faces lie a hair apart,
// and sheets of no thickness at all. Cavities count by their size alike. Returns how many
// triangles went.
size_t DropThinParts(MeshData& mesh, double thickness);

// Solids known not to overlap, side by side in one mesh. The channel count is the largest
// of the parts; faces of parts with fewer channels are padded with zeros.
Manifold Concatenate(const std::vector<const MeshData*>& parts);
// The same for shared parts; clean parts whose boxes are apart make doubles known clean.
Manifold ConcatenateParts(const std::vector<std::shared_ptr<const MeshData>>& parts);

}  // namespace kernel
