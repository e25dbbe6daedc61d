// A boolean's result mostly keeps faces of its operands as they were; only the faces along
// the cut are new. Pairs of kept faces of one operand are skipped, the rest go through the
// tests CGAL's does_self_intersect makes, pair by pair, so the verdict is the same.
#ifndef CGAL_HAS_NO_THREADS
#define CGAL_HAS_NO_THREADS 1  // the kernel runs on one thread (kernel/manifold.h)
#endif
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/box_intersection_d.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/float_mesh.h"
#include "kernel/result_check.h"

namespace kernel {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = K::Point_3;
using FaceBox = CGAL::Box_intersection_d::Box_with_info_d<double, 3, uint32_t, CGAL::Box_intersection_d::ID_FROM_BOX_ADDRESS>;
using Corners = std::array<uint32_t, 3>;

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

uint64_t BitsOf(double x) {
  x += 0.0;  // -0 and 0 are one position
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

struct PositionBits {
  uint64_t operator()(const vec3& v) const {
    return Mix(BitsOf(v.x) ^ Mix(BitsOf(v.y) ^ Mix(BitsOf(v.z))));
  }
};
struct CornersBits {
  uint64_t operator()(const Corners& c) const { return Mix(c[0] ^ Mix(uint64_t(c[1]) << 32 ^ c[2])); }
};

// Keys of one mesh to their index, in one flat array (the check's hot lookups): Add refuses
// a key it already holds.
template <class Key, class Hash>
class IndexOf {
 public:
  explicit IndexOf(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    mask_ = cap - 1;
    slots_.assign(cap, UINT32_MAX);
    keys_.reserve(n);
  }
  bool Add(const Key& k, uint32_t index) {
    for (size_t i = Hash()(k) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == UINT32_MAX) {
        slots_[i] = static_cast<uint32_t>(keys_.size());
        keys_.emplace_back(k, index);
        return true;
      }
      if (keys_[slots_[i]].first == k) return false;
    }
  }
  // The index of k, or UINT32_MAX.
  uint32_t Find(const Key& k) const {
    for (size_t i = Hash()(k) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == UINT32_MAX) return UINT32_MAX;
      if (keys_[slots_[i]].first == k) return keys_[slots_[i]].second;
    }
  }

 private:
  size_t mask_ = 0;
  std::vector<uint32_t> slots_;
  std::vector<std::pair<Key, uint32_t>> keys_;
};
using PositionIndex = IndexOf<vec3, PositionBits>;
using FaceIndex = IndexOf<Corners, CornersBits>;

Corners Sorted(Corners c) {
  std::sort(c.begin(), c.end());
  return c;
}

int SharedCorners(const Corners& s, const Corners& t) {
  int n = 0;
  for (uint32_t u : s) n += u == t[0] || u == t[1] || u == t[2];
  return n;
}

// For each face of `result`, the face of `op` with the same three corner positions, or -1.
// An operand whose verdict is not "clean" keeps nothing. *oneToOne tells whether no two
// vertices of `op` came to one vertex of the result: then two kept faces share as many
// corners in the result as in `op`.
std::vector<int32_t> KeptFaces(const MeshData& result, const MeshData& op, const PositionIndex& at,
                               const FaceIndex& faceOf, bool* oneToOne) {
  std::vector<int32_t> kept(result.tris.size(), -1);
  *oneToOne = false;
  if (op.checked != Verdict::Clean) return kept;
  *oneToOne = true;
  std::vector<uint32_t> to(op.verts.size(), UINT32_MAX);
  std::vector<char> taken(result.verts.size(), 0);
  for (size_t v = 0; v < op.verts.size(); ++v) {
    to[v] = at.Find(op.verts[v]);
    if (to[v] == UINT32_MAX) continue;
    if (taken[to[v]]) *oneToOne = false;
    taken[to[v]] = 1;
  }
  for (size_t f = 0; f < op.tris.size(); ++f) {
    const Corners& t = op.tris[f];
    if (to[t[0]] == UINT32_MAX || to[t[1]] == UINT32_MAX || to[t[2]] == UINT32_MAX) continue;
    const uint32_t g = faceOf.Find(Sorted({to[t[0]], to[t[1]], to[t[2]]}));
    if (g != UINT32_MAX) kept[g] = static_cast<int32_t>(f);
  }
  return kept;
}

// does_self_intersect's test of two faces with non-degenerate corners: faces that share an
// edge cross when they fold onto each other; faces that share a corner when the edge across
// it of one meets the other; others when they meet at all.
bool FacesCross(const Corners& s, const Corners& t, const std::vector<Point>& p) {
  const K k;
  const auto segment = k.construct_segment_3_object();
  const auto triangle = k.construct_triangle_3_object();
  const auto meet = k.do_intersect_3_object();
  auto in = [](uint32_t u, const Corners& c) { return u == c[0] || u == c[1] || u == c[2]; };
  for (int i = 0; i < 3; ++i) {
    const uint32_t u = s[i], v = s[(i + 1) % 3];
    if (!in(u, t) || !in(v, t)) continue;
    const uint32_t c = s[(i + 2) % 3];
    uint32_t d = t[0];
    for (uint32_t w : t)
      if (w != u && w != v) d = w;
    return CGAL::coplanar(p[u], p[v], p[c], p[d]) && CGAL::coplanar_orientation(p[u], p[v], p[c], p[d]) == CGAL::POSITIVE;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (s[i] != t[j]) continue;
      const auto ts = triangle(p[s[0]], p[s[1]], p[s[2]]), tt = triangle(p[t[0]], p[t[1]], p[t[2]]);
      return meet(ts, segment(p[t[(j + 1) % 3]], p[t[(j + 2) % 3]])) || meet(tt, segment(p[s[(i + 1) % 3]], p[s[(i + 2) % 3]]));
    }
  return meet(triangle(p[s[0]], p[s[1]], p[s[2]]), triangle(p[t[0]], p[t[1]], p[t[2]]));
}

struct Crossing {};

}  // namespace

Verdict CheckResultAgainstOperands(const MeshData& result, const MeshData& a, const MeshData& b) {
  const MeshData& r = result;
  // With every position held by one vertex, sharing a position is sharing a corner, as
  // in a clean operand: the kept pairs are tested alike in both.
  PositionIndex at(r.verts.size());
  for (uint32_t v = 0; v < r.verts.size(); ++v)
    if (!at.Add(r.verts[v], v)) return Verdict::Unknown;
  FaceIndex faceOf(r.tris.size());
  for (uint32_t f = 0; f < r.tris.size(); ++f)
    if (!faceOf.Add(Sorted(r.tris[f]), f)) return Verdict::Unknown;  // a face twice: the full check
  bool wholeA = false, wholeB = false;
  const std::vector<int32_t> inA = KeptFaces(r, a, at, faceOf, &wholeA), inB = KeptFaces(r, b, at, faceOf, &wholeB);

  std::vector<Point> p;
  p.reserve(r.verts.size());
  for (const vec3& v : r.verts) p.emplace_back(v.x, v.y, v.z);
  std::vector<FaceBox> boxes;
  boxes.reserve(r.tris.size());
  for (uint32_t f = 0; f < r.tris.size(); ++f) {
    const Corners& t = r.tris[f];
    // A kept face is one of a clean operand's faces, which are not degenerate.
    if (inA[f] < 0 && inB[f] < 0 && CGAL::collinear(p[t[0]], p[t[1]], p[t[2]])) return Verdict::Crossing;
    boxes.emplace_back(p[t[0]].bbox() + p[t[1]].bbox() + p[t[2]].bbox(), f);
  }
  // Every pair of two faces kept from one operand, counted one to one, is a kept pair
  // below, so those pairs are not even looked up: only pairs with a new face, and pairs of
  // a face of each operand.
  std::vector<const FaceBox*> fromA, fromB, fresh;
  for (const FaceBox& box : boxes) {
    const uint32_t f = box.info();
    (wholeA && inA[f] >= 0 ? fromA : wholeB && inB[f] >= 0 ? fromB : fresh).push_back(&box);
  }
  std::vector<const FaceBox*> kept(fromA);
  kept.insert(kept.end(), fromB.begin(), fromB.end());

  auto keptPair = [&](const std::vector<int32_t>& in, const MeshData& op, uint32_t f, uint32_t g) {
    return in[f] >= 0 && in[g] >= 0 && in[f] != in[g] &&
           SharedCorners(op.tris[in[f]], op.tris[in[g]]) == SharedCorners(r.tris[f], r.tris[g]);
  };
  auto test = [&](const FaceBox* x, const FaceBox* y) {
    const uint32_t f = x->info(), g = y->info();
    if (keptPair(inA, a, f, g) || keptPair(inB, b, f, g)) return;
    if (FacesCross(r.tris[f], r.tris[g], p)) throw Crossing{};
  };
  try {
    // The cutoff of does_self_intersect.
    const std::ptrdiff_t cutoff = 2000;
    CGAL::box_self_intersection_d<CGAL::Sequential_tag>(fresh.begin(), fresh.end(), test, cutoff);
    CGAL::box_intersection_d<CGAL::Sequential_tag>(fresh.begin(), fresh.end(), kept.begin(), kept.end(), test, cutoff);
    CGAL::box_intersection_d<CGAL::Sequential_tag>(fromA.begin(), fromA.end(), fromB.begin(), fromB.end(), test, cutoff);
  } catch (const Crossing&) {
    return Verdict::Crossing;
  }
  return Verdict::Clean;
}

FloatCrossings CrossingsByFloatPosition(const MeshGL& mesh) {
  FloatCrossings out;
  const size_t np = mesh.numProp < 3 ? 3 : mesh.numProp;
  const size_t n = mesh.vertProperties.size() / np;
  // One vertex per float position, as a reader joins corners (-0 and 0 as one).
  PositionIndex at(n);
  std::vector<uint32_t> id(n);
  std::vector<Point> p;
  p.reserve(n);
  for (uint32_t v = 0; v < n; ++v) {
    const float* q = &mesh.vertProperties[v * np];
    const vec3 x{q[0] + 0.0, q[1] + 0.0, q[2] + 0.0};
    if (at.Add(x, static_cast<uint32_t>(p.size()))) p.emplace_back(x.x, x.y, x.z);
    id[v] = at.Find(x);
  }
  std::vector<Corners> tris;
  using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, uint32_t, CGAL::Box_intersection_d::ID_EXPLICIT>;
  std::vector<Box> boxes;
  for (size_t t = 0; t + 2 < mesh.triVerts.size(); t += 3) {
    if (mesh.triVerts[t] >= n || mesh.triVerts[t + 1] >= n || mesh.triVerts[t + 2] >= n) continue;
    const Corners c{id[mesh.triVerts[t]], id[mesh.triVerts[t + 1]], id[mesh.triVerts[t + 2]]};
    // Two corners at one position: collapsed, which the closedness counts.
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) continue;
    if (CGAL::collinear(p[c[0]], p[c[1]], p[c[2]])) {
      ++out.flatFaces;
      continue;
    }
    boxes.emplace_back(p[c[0]].bbox() + p[c[1]].bbox() + p[c[2]].bbox(), static_cast<uint32_t>(tris.size()));
    tris.push_back(c);
  }
  auto test = [&](const Box& x, const Box& y) {
    const Corners &s = tris[x.info()], &t = tris[y.info()];
    // The same three positions: a pair folded onto each other, or a face written twice.
    if (Sorted(s) == Sorted(t) || FacesCross(s, t, p)) ++out.crossingPairs;
  };
  CGAL::box_self_intersection_d<CGAL::Sequential_tag>(boxes.begin(), boxes.end(), test, std::ptrdiff_t(2000));
  return out;
}

}  // namespace kernel
