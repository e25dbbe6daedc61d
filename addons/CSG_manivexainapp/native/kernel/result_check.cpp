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
#include <unordered_map>
#include <vector>

#include "kernel/result_check.h"

namespace kernel {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = K::Point_3;
using FaceBox = CGAL::Box_intersection_d::Box_with_info_d<double, 3, uint32_t, CGAL::Box_intersection_d::ID_FROM_BOX_ADDRESS>;
using Corners = std::array<uint32_t, 3>;

struct CornersHash {
  size_t operator()(const Corners& c) const {
    return (uint64_t(c[0]) * 0x9E3779B97F4A7C15ULL) ^ (uint64_t(c[1]) * 0xC2B2AE3D27D4EB4FULL) ^ (uint64_t(c[2]) * 0x165667B19E3779F9ULL);
  }
};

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
// An operand whose verdict is not "clean" keeps nothing.
std::vector<int32_t> KeptFaces(const MeshData& result, const MeshData& op,
                               const std::unordered_map<vec3, uint32_t, PositionHash>& at,
                               const std::unordered_map<Corners, uint32_t, CornersHash>& faceOf) {
  std::vector<int32_t> kept(result.tris.size(), -1);
  if (op.checked != 1) return kept;
  std::vector<uint32_t> to(op.verts.size(), UINT32_MAX);
  for (size_t v = 0; v < op.verts.size(); ++v) {
    const auto it = at.find(op.verts[v]);
    if (it != at.end()) to[v] = it->second;
  }
  for (size_t f = 0; f < op.tris.size(); ++f) {
    const Corners& t = op.tris[f];
    if (to[t[0]] == UINT32_MAX || to[t[1]] == UINT32_MAX || to[t[2]] == UINT32_MAX) continue;
    const auto it = faceOf.find(Sorted({to[t[0]], to[t[1]], to[t[2]]}));
    if (it != faceOf.end()) kept[it->second] = static_cast<int32_t>(f);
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

int CheckResultAgainstOperands(const MeshData& result, const MeshData& a, const MeshData& b) {
  const MeshData& r = result;
  // With every position held by one vertex, sharing a position is sharing a corner, as
  // in a clean operand: the kept pairs are tested alike in both.
  std::unordered_map<vec3, uint32_t, PositionHash> at;
  at.reserve(r.verts.size());
  for (uint32_t v = 0; v < r.verts.size(); ++v)
    if (!at.emplace(r.verts[v], v).second) return 0;
  std::unordered_map<Corners, uint32_t, CornersHash> faceOf;
  faceOf.reserve(r.tris.size());
  for (uint32_t f = 0; f < r.tris.size(); ++f)
    if (!faceOf.emplace(Sorted(r.tris[f]), f).second) return 0;  // a face twice: the full check
  const std::vector<int32_t> inA = KeptFaces(r, a, at, faceOf), inB = KeptFaces(r, b, at, faceOf);

  std::vector<Point> p;
  p.reserve(r.verts.size());
  for (const vec3& v : r.verts) p.emplace_back(v.x, v.y, v.z);
  std::vector<FaceBox> boxes;
  boxes.reserve(r.tris.size());
  for (uint32_t f = 0; f < r.tris.size(); ++f) {
    const Corners& t = r.tris[f];
    // A kept face is one of a clean operand's faces, which are not degenerate.
    if (inA[f] < 0 && inB[f] < 0 && CGAL::collinear(p[t[0]], p[t[1]], p[t[2]])) return 2;
    boxes.emplace_back(p[t[0]].bbox() + p[t[1]].bbox() + p[t[2]].bbox(), f);
  }
  std::vector<const FaceBox*> ptrs;
  ptrs.reserve(boxes.size());
  for (const FaceBox& box : boxes) ptrs.push_back(&box);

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
    CGAL::box_self_intersection_d<CGAL::Sequential_tag>(ptrs.begin(), ptrs.end(), test, std::ptrdiff_t(2000));
  } catch (const Crossing&) {
    return 2;
  }
  return 1;
}

}  // namespace kernel
