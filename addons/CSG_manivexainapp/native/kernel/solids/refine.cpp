// Edge refinement and a conservative clean-up of solids.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"

namespace kernel {

namespace {

// Beyond this many pieces per edge the request is a runaway, not a finer mesh.
constexpr double kMaxPiecesPerEdge = 1 << 16;
constexpr double kMaxTriangles = 5e7;

// The points of every cut edge, shared by its two faces so that no crack can open.
struct EdgePoints {
  uint32_t lo, hi;        // endpoints, lo < hi
  uint32_t n;             // pieces
  uint32_t first;         // index of the first interior point (n - 1 of them, lo to hi)
};

class Refiner {
 public:
  // `which` marks the faces to refine (all when null). Other faces only take the points of
  // the edges they share with refined ones, so the mesh stays closed.
  Refiner(const MeshData& in, double length, const std::vector<char>* which)
      : in_(in), length_(length), which_(which) {}

  MeshData Run() {
    out_.verts = in_.verts;
    out_.numProp = in_.numProp;
    edges_.reserve(in_.tris.size() * 2);
    double estimate = 0;
    for (size_t f = 0; f < in_.tris.size(); ++f) {
      if (!Selected(f)) continue;
      const Tri& t = in_.tris[f];
      for (int i = 0; i < 3; ++i) estimate += Pieces(Length(in_.verts[t[(i + 1) % 3]] - in_.verts[t[i]]));
      const vec3 u = in_.verts[t[1]] - in_.verts[t[0]], v = in_.verts[t[2]] - in_.verts[t[0]];
      estimate += 2 * Length(Cross(u, v)) / (length_ * length_);
    }
    if (estimate > kMaxTriangles)
      throw KernelError("refining to " + std::to_string(length_) + " mm would make too many triangles");
    // Edges of refined faces first: an edge is cut when either of its faces is refined.
    for (int pass = 0; pass < 2; ++pass)
      for (size_t f = 0; f < in_.tris.size(); ++f) {
        if (Selected(f) != (pass == 0)) continue;
        const Tri& t = in_.tris[f];
        for (int i = 0; i < 3; ++i) Edge(t[i], t[(i + 1) % 3], pass == 0);
      }
    for (size_t f = 0; f < in_.tris.size(); ++f) Face(f);
    return std::move(out_);
  }

  // One mark per output triangle: whether it lies in a refined face.
  std::vector<char>& Marks() { return marks_; }

 private:
  static uint64_t Key(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
  }

  uint32_t Pieces(double len) const {
    if (!std::isfinite(len)) return 1;
    double n = std::floor(len / length_) + 1;
    return static_cast<uint32_t>(std::min(n, kMaxPiecesPerEdge));
  }

  bool Selected(size_t f) const { return !which_ || (*which_)[f]; }

  const EdgePoints& Edge(uint32_t a, uint32_t b, bool cut = true) {
    auto it = edges_.find(Key(a, b));
    if (it != edges_.end()) return it->second;
    EdgePoints e{std::min(a, b), std::max(a, b), 1, 0};
    const vec3 p = in_.verts[e.lo], q = in_.verts[e.hi];
    e.n = cut ? Pieces(Length(q - p)) : 1;
    e.first = static_cast<uint32_t>(out_.verts.size());
    for (uint32_t j = 1; j < e.n; ++j) out_.verts.push_back(p + (q - p) * (static_cast<double>(j) / e.n));
    return edges_.emplace(Key(a, b), e).first->second;
  }

  // Points of edge a->b in that direction, both ends included.
  std::vector<uint32_t> Chain(uint32_t a, uint32_t b) {
    const EdgePoints& e = Edge(a, b);
    std::vector<uint32_t> c;
    c.reserve(e.n + 1);
    c.push_back(e.lo);
    for (uint32_t j = 1; j < e.n; ++j) c.push_back(e.first + j - 1);
    c.push_back(e.hi);
    if (a != e.lo) std::reverse(c.begin(), c.end());
    return c;
  }

  void Emit(uint32_t a, uint32_t b, uint32_t c, size_t face) {
    out_.tris.push_back({a, b, c});
    marks_.push_back(Selected(face) ? 1 : 0);
    for (int k = 0; k < in_.numProp; ++k) out_.faceProps.push_back(in_.faceProps[face * in_.numProp + k]);
  }

  // Triangulates the band between row p (nearer the apex) and row q. Both run in the same
  // direction; either may share its first or last point with the other.
  void Zip(const std::vector<uint32_t>& p, const std::vector<uint32_t>& q, size_t face) {
    size_t a = 0, b = 0, ea = p.size() - 1, eb = q.size() - 1;
    const bool sharedFirst = p.front() == q.front(), sharedLast = p.back() == q.back();
    if (sharedFirst) {
      Emit(p[0], q[1], p[1], face);
      a = 1, b = 1;
    }
    if (sharedLast) --ea, --eb;
    while (a < ea || b < eb) {
      const double ta = ea > 0 ? double(a + 1) / double(p.size() - 1) : 2.0;
      const double tb = double(b + 1) / double(q.size() - 1);
      if (b >= eb || (a < ea && ta <= tb)) {
        Emit(p[a], q[b], p[a + 1], face);
        ++a;
      } else {
        Emit(p[a], q[b], q[b + 1], face);
        ++b;
      }
    }
    if (sharedLast) Emit(p[ea], q[eb], p[ea + 1], face);
  }

  void Face(size_t f) {
    Tri t = in_.tris[f];
    // Rows run parallel to the edge with the fewest pieces; the apex is opposite it.
    uint32_t n[3];
    for (int i = 0; i < 3; ++i) n[i] = Edge(t[i], t[(i + 1) % 3]).n;
    if (n[0] == 1 && n[1] == 1 && n[2] == 1) {
      Emit(t[0], t[1], t[2], f);
      return;
    }
    int base = static_cast<int>(std::min_element(n, n + 3) - n);  // edge t[base] -> t[base+1]
    const uint32_t A = t[(base + 2) % 3], B = t[base], C = t[(base + 1) % 3];
    const std::vector<uint32_t> ab = Chain(A, B), ac = Chain(A, C), bc = Chain(B, C);
    const size_t nab = ab.size() - 1, nac = ac.size() - 1, k = std::max(nab, nac);

    std::vector<uint32_t> prev{A}, row;
    for (size_t i = 1; i <= k; ++i) {
      if (i == k) {
        row = bc;
      } else {
        const uint32_t L = ab[(i * nab + k - 1) / k], R = ac[(i * nac + k - 1) / k];
        const vec3 pl = out_.verts[L], pr = out_.verts[R];
        const uint32_t c = Selected(f) ? Pieces(Length(pr - pl)) : 1;
        row.clear();
        row.push_back(L);
        for (uint32_t j = 1; j < c; ++j) {
          row.push_back(static_cast<uint32_t>(out_.verts.size()));
          out_.verts.push_back(pl + (pr - pl) * (static_cast<double>(j) / c));
        }
        row.push_back(R);
      }
      Zip(prev, row, f);
      std::swap(prev, row);
    }
  }

  const MeshData& in_;
  double length_;
  const std::vector<char>* which_;
  MeshData out_;
  std::vector<char> marks_;
  std::unordered_map<uint64_t, EdgePoints> edges_;
};

// Rows of pieces leave diagonals inside the faces that can be longer than the length.
// Splitting the longest remaining edge at its middle, in both its triangles, keeps the mesh
// closed and never makes a longer edge (a median is never longer than the longer of the
// two sides beside it), so repeating it until none is too long ends. Only edges of the
// faces marked in `refined` are looked at; a split face passes its mark on.
// The two triangles of an edge are found through the pairing of corners across edges
// (halfedge h = 3 * face + corner runs from corner to the next), kept up to date by each
// split, so no lookup by vertex pair is needed.
void SplitLongEdges(MeshData& m, double length, std::vector<char>& refined) {
  struct Long {
    double len;
    uint32_t h, a, b;  // halfedge h ran from a to b when it was queued
    bool operator<(const Long& o) const { return len < o.len; }
  };
  const size_t nt = m.tris.size();
  std::vector<uint32_t> opp;
  PairAcrossEdges(m.verts, m.tris, &opp);
  auto from = [&](uint32_t h) { return m.tris[h / 3][h % 3]; };
  auto to = [&](uint32_t h) { return m.tris[h / 3][(h % 3 + 1) % 3]; };
  std::vector<Long> heap;
  auto add = [&](uint32_t f) {
    if (!refined[f]) return;
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t h = 3 * f + i, a = from(h), b = to(h);
      const double len = Length(m.verts[b] - m.verts[a]);
      if (a < b && len > length) {
        heap.push_back({len, h, a, b});
        std::push_heap(heap.begin(), heap.end());
      }
    }
  };
  for (uint32_t f = 0; f < nt; ++f) add(f);
  // Each queued edge adds a point and two faces, and most splits queue no more.
  const size_t expect = heap.size() * 3 / 2;
  m.verts.reserve(m.verts.size() + expect);
  m.tris.reserve(nt + 2 * expect);
  m.faceProps.reserve((nt + 2 * expect) * static_cast<size_t>(m.numProp));
  opp.reserve(3 * (nt + 2 * expect));
  refined.reserve(nt + 2 * expect);
  auto link = [&](uint32_t h, uint32_t g) {
    opp[h] = g;
    if (g != UINT32_MAX) opp[g] = h;
  };
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end());
    const Long e = heap.back();
    heap.pop_back();
    if (from(e.h) != e.a || to(e.h) != e.b) continue;  // split already; requeued if still long
    const uint32_t h1 = e.h, h2 = opp[h1];
    if (h2 == UINT32_MAX) continue;
    const uint32_t fa = h1 / 3, fb = h2 / 3, i = h1 % 3, j = h2 % 3;
    const uint32_t a = e.a, b = e.b, c = m.tris[fa][(i + 2) % 3], d = m.tris[fb][(j + 2) % 3];
    // Outer neighbours: b->c and c->a of fa, a->d and d->b of fb.
    const uint32_t xbc = opp[3 * fa + (i + 1) % 3], xca = opp[3 * fa + (i + 2) % 3];
    const uint32_t yad = opp[3 * fb + (j + 1) % 3], ydb = opp[3 * fb + (j + 2) % 3];
    const uint32_t mid = static_cast<uint32_t>(m.verts.size());
    m.verts.push_back((m.verts[a] + m.verts[b]) * 0.5);
    // (a, b, c) and (b, a, d) become (a, mid, c), (mid, b, c), (b, mid, d), (mid, a, d).
    const uint32_t ga = static_cast<uint32_t>(m.tris.size()), gb = ga + 1;
    for (uint32_t f : {fa, fb})
      for (int k = 0; k < m.numProp; ++k) m.faceProps.push_back(m.faceProps[f * m.numProp + k]);
    m.tris[fa] = {a, mid, c};
    m.tris.push_back({mid, b, c});
    m.tris[fb] = {b, mid, d};
    m.tris.push_back({mid, a, d});
    opp.resize(opp.size() + 6, UINT32_MAX);
    refined.push_back(refined[fa]);
    refined.push_back(refined[fb]);
    link(3 * fa + 0, 3 * gb + 0);  // a-mid
    link(3 * fa + 1, 3 * ga + 2);  // mid-c
    link(3 * fa + 2, xca);
    link(3 * ga + 0, 3 * fb + 0);  // mid-b
    link(3 * ga + 1, xbc);
    link(3 * fb + 1, 3 * gb + 2);  // mid-d
    link(3 * fb + 2, ydb);
    link(3 * gb + 1, yad);
    for (uint32_t f : {fa, fb, ga, gb}) add(f);
  }
}

}  // namespace

Manifold Manifold::RefineToLength(double length, const FaceFilter& where) const {
  if (IsEmpty() || !(length > 0) || !std::isfinite(length)) return *this;
  std::vector<char> which;
  if (where) {
    const MeshData& d = *data_;
    which.resize(d.tris.size());
    for (size_t f = 0; f < d.tris.size(); ++f) {
      const Tri& t = d.tris[f];
      which[f] = where(d.verts[t[0]], d.verts[t[1]], d.verts[t[2]]);
    }
    if (std::find(which.begin(), which.end(), 1) == which.end()) return *this;
  }
  Refiner refiner(*data_, length, where ? &which : nullptr);
  MeshData out = refiner.Run();
  SplitLongEdges(out, length, refiner.Marks());
  return MakeManifold(std::move(out));
}

// Joins vertices closer than the tolerance and drops the faces that collapse. A group whose
// joining would turn a remaining face round is left apart. Kept only when the outcome is
// still a closed, oriented solid; otherwise the input is returned unchanged.
Manifold Manifold::Simplify(double tolerance) const {
  if (IsEmpty() || !(tolerance >= 0) || !std::isfinite(tolerance)) return *this;
  const MeshData& in = *data_;
  std::vector<uint32_t> leader = JoinShortEdges(in, tolerance);
  const size_t nv = in.verts.size();
  bool any = false;
  for (uint32_t v = 0; v < nv; ++v) any = any || leader[v] != v;
  if (!any) return *this;

  // Faces that survive the joins must keep their facing; where one would not, the groups
  // of its corners are taken apart again, which can only help the faces around them.
  bool flipped = true;
  for (int round = 0; round < 8 && flipped; ++round) {
    std::vector<uint32_t> undo;
    for (const Tri& t : in.tris) {
      const Tri j{leader[t[0]], leader[t[1]], leader[t[2]]};
      if (j == t || j[0] == j[1] || j[1] == j[2] || j[2] == j[0]) continue;
      const vec3 before = Cross(in.verts[t[1]] - in.verts[t[0]], in.verts[t[2]] - in.verts[t[0]]);
      const vec3 after = Cross(in.verts[j[1]] - in.verts[j[0]], in.verts[j[2]] - in.verts[j[0]]);
      if (Dot(before, after) > 0) continue;
      for (uint32_t l : j) undo.push_back(l);
    }
    flipped = !undo.empty();
    std::sort(undo.begin(), undo.end());
    for (uint32_t v = 0; v < nv; ++v)
      if (std::binary_search(undo.begin(), undo.end(), leader[v])) leader[v] = v;
  }
  if (flipped) return *this;

  MeshData m = CopyOf(in);
  Renumber(m, leader);
  if (m.tris.size() == in.tris.size()) return *this;
  if (m.tris.empty() || !IsClosedOriented(m.tris)) return *this;
  CompactVertices(m);
  SplitPinchedVertices(m);
  return MakeManifold(std::move(m));
}

}  // namespace kernel
