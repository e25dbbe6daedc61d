// Rounding a finished solid to single floats without leaving collapsed triangles.
#include "kernel/float_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "booleans/boolean_stages.h"
#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"
#include "mesh_checks/position_index.h"
#include "mesh_checks/result_check.h"

namespace kernel {

namespace {

// -0 becomes 0. The float goes through memory: GCC 12 drops the narrowing of a double to
// float and back when it vectorizes a loop over x, y and z.
double ToFloat(double v) {
  volatile float f = static_cast<float>(v);
  return static_cast<double>(f) + 0.0;
}

// Closedness of triangles given by corner ids below `n`, three per triangle. The edges are
// grouped by their lower end, so each group is sorted on its own (a few edges each).
Closedness Judge(const std::vector<uint32_t>& tri, size_t n) {
  Closedness c;
  std::vector<uint32_t> first(n + 2, 0);
  auto eachEdge = [&](auto&& edge) {
    for (size_t t = 0; t + 2 < tri.size(); t += 3) {
      const uint32_t a = tri[t], b = tri[t + 1], d = tri[t + 2];
      if (a == b || b == d || d == a) continue;
      edge(a, b), edge(b, d), edge(d, a);
    }
  };
  for (size_t t = 0; t + 2 < tri.size(); t += 3)
    c.collapsedTriangles += tri[t] == tri[t + 1] || tri[t + 1] == tri[t + 2] || tri[t + 2] == tri[t];
  eachEdge([&](uint32_t p, uint32_t q) { ++first[std::min(p, q) + 2]; });
  for (size_t v = 2; v < first.size(); ++v) first[v] += first[v - 1];
  // The far end times two, plus one when the triangle runs from the lower end.
  std::vector<uint64_t> far(first[n + 1]);
  eachEdge([&](uint32_t p, uint32_t q) { far[first[std::min(p, q) + 1]++] = uint64_t(std::max(p, q)) << 1 | (p < q); });
  for (size_t v = 0; v < n; ++v) {
    const auto begin = far.begin() + first[v], end = far.begin() + first[v + 1];
    std::sort(begin, end);
    for (auto i = begin; i != end;) {
      size_t forward = 0, backward = 0;
      auto j = i;
      for (; j != end && *j >> 1 == *i >> 1; ++j) ++(*j & 1 ? forward : backward);
      if (forward != backward) ++c.unpairedEdges;
      else if (forward > 1) ++c.sharedEdges;
      i = j;
    }
  }
  return c;
}

// Each position of `in` rounded to float.
std::vector<vec3> FloatPositions(const MeshData& in) {
  std::vector<vec3> at;
  at.reserve(in.verts.size());
  for (const vec3& v : in.verts) at.emplace_back(ToFloat(v.x), ToFloat(v.y), ToFloat(v.z));
  return at;
}

// The mesh of `in` at the float positions `at` with its zero-long edges collapsed, and for
// each corner of every face left the vertex of `in` it came from.
struct Rounded {
  MeshData mesh;
  std::vector<Tri> from;
};

Rounded RoundAndCollapse(const MeshData& in, const std::vector<vec3>& at) {
  // One channel more carries each face's index through the collapse, which keeps the
  // corners of every face it keeps in order.
  const size_t np = static_cast<size_t>(in.numProp);
  Rounded r;
  r.mesh.verts = at;
  r.mesh.tris = in.tris;
  r.mesh.numProp = in.numProp + 1;
  r.mesh.faceProps.reserve(in.tris.size() * (np + 1));
  for (size_t f = 0; f < in.tris.size(); ++f) {
    r.mesh.faceProps.insert(r.mesh.faceProps.end(), in.faceProps.begin() + f * np, in.faceProps.begin() + (f + 1) * np);
    r.mesh.faceProps.push_back(static_cast<double>(f));
  }
  CollapseShortEdges(r.mesh, 0);
  std::vector<double> props;
  props.reserve(r.mesh.tris.size() * np);
  for (size_t f = 0; f < r.mesh.tris.size(); ++f) {
    const double* q = &r.mesh.faceProps[f * (np + 1)];
    r.from.push_back(in.tris[static_cast<size_t>(q[np])]);
    props.insert(props.end(), q, q + np);
  }
  r.mesh.numProp = in.numProp;
  r.mesh.faceProps = std::move(props);
  return r;
}

// The float a step from `v` on each axis of `axes` (bit a) the way `d` points there.
vec3 Stepped(vec3 v, const vec3& d, int axes) {
  const double off[3] = {d.x, d.y, d.z};
  double* at[3] = {&v.x, &v.y, &v.z};
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (int a = 0; a < 3; ++a)
    if ((axes >> a & 1) && off[a] != 0)
      *at[a] = ToFloat(std::nextafter(static_cast<float>(*at[a]), off[a] > 0 ? kInf : -kInf));
  return v;
}

// The faces of `in` at each of its vertices.
std::vector<std::vector<uint32_t>> FacesAt(const MeshData& in) {
  std::vector<std::vector<uint32_t>> faces(in.verts.size());
  for (uint32_t f = 0; f < in.tris.size(); ++f)
    for (uint32_t v : in.tris[f]) faces[v].push_back(f);
  return faces;
}

// Whether face `f` of `in`, at the positions `at` with vertex `o` at `p`, does not face the
// way it does in doubles (turned over, or without area).
bool Turned(const MeshData& in, const std::vector<vec3>& at, uint32_t f, uint32_t o, const vec3& p) {
  const Tri& t = in.tris[f];
  vec3 q[3];
  for (int k = 0; k < 3; ++k) q[k] = t[k] == o ? p : at[t[k]];
  const vec3 want = Cross(in.verts[t[1]] - in.verts[t[0]], in.verts[t[2]] - in.verts[t[0]]);
  return !(Dot(Cross(q[1] - q[0], q[2] - q[0]), want) > 0);
}

size_t TurnedAt(const MeshData& in, const std::vector<uint32_t>& faces, const std::vector<vec3>& at, uint32_t o,
                const vec3& p) {
  size_t n = 0;
  for (uint32_t f : faces) n += Turned(in, at, f, o, p);
  return n;
}

// One float step for vertex `o` the way `d` points: on every axis along which `d` points
// clearly (at least a quarter of its largest part) unless another choice of axes turns fewer
// of the faces at `o` against the way they face in doubles. A sliver whose corner lies on
// the line of its far edge turns over under a step across that line, and then lies folded
// onto its neighbour.
void StepAlong(const MeshData& in, const std::vector<uint32_t>& faces, uint32_t o, std::vector<vec3>& at,
               const vec3& d) {
  const double part[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
  const double largest = std::max({part[0], part[1], part[2]});
  if (largest == 0) return;
  int clear = 0;
  for (int a = 0; a < 3; ++a)
    if (part[a] >= largest / 4) clear |= 1 << a;
  auto turned = [&](const vec3& p) { return TurnedAt(in, faces, at, o, p); };
  vec3 best = Stepped(at[o], d, clear);
  size_t fewest = turned(best);
  for (int axes = 1; axes < 8 && fewest > 0; ++axes) {
    if (axes == clear) continue;
    const vec3 p = Stepped(at[o], d, axes);
    if (p == at[o]) continue;
    const size_t n = turned(p);
    if (n < fewest) best = p, fewest = n;
  }
  at[o] = best;
}

// Faces of `in` that rounding turned against the way they face in doubles (a sliver whose
// corner crossed the line of its far edge, or one lying flat on it) where a float step of one
// corner turns fewer of the faces at that corner. Corners that rounding joined with a
// neighbour stay. False when nothing moved.
bool StepTurnedFacesBack(const MeshData& in, std::vector<vec3>& at) {
  const std::vector<std::vector<uint32_t>> faces = FacesAt(in);
  bool moved = false;
  for (uint32_t f = 0; f < in.tris.size(); ++f) {
    const Tri& t = in.tris[f];
    if (at[t[0]] == at[t[1]] || at[t[1]] == at[t[2]] || at[t[2]] == at[t[0]] || !Turned(in, at, f, t[0], at[t[0]]))
      continue;
    for (uint32_t v : t) {
      bool joined = false;
      for (uint32_t g : faces[v])
        for (uint32_t w : in.tris[g]) joined = joined || (w != v && at[w] == at[v]);
      if (joined) continue;
      const vec3 start = at[v];
      size_t fewest = TurnedAt(in, faces[v], at, v, start);
      vec3 best = start;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dz = -1; dz <= 1; ++dz) {
            const vec3 p = Stepped(start, vec3(dx, dy, dz), 7);
            const size_t n = TurnedAt(in, faces[v], at, v, p);
            if (n < fewest) fewest = n, best = p;
          }
      at[v] = best;
      if (!(best == start)) {
        moved = true;
        break;
      }
    }
  }
  return moved;
}

// Where parts share an edge by float position (used more than once each way), the vertices
// of `in` at its ends that belong to other parts than the first are moved by a float step in
// `at`, the way they lay from the first in doubles. A part at an end is a vertex of the
// rounded mesh, or, where the collapse joined the parts there, a vertex of `in`. False when
// nothing moved.
bool StepSharedEdgesApart(const MeshData& in, const Rounded& r, std::vector<vec3>& at) {
  const MeshData& mesh = r.mesh;
  // Its vertices, at floats already, joined by position as a reader joins corners.
  const std::vector<uint32_t> id = JoinByPosition(mesh.verts.size(), [&](size_t v) { return mesh.verts[v]; }).id;
  std::vector<Tri> byPosition;
  for (const Tri& t : mesh.tris) byPosition.push_back({id[t[0]], id[t[1]], id[t[2]]});
  // Every vertex of `in` by the rounded vertex it went into.
  std::vector<std::vector<uint32_t>> joined(mesh.verts.size());
  for (size_t f = 0; f < mesh.tris.size(); ++f)
    for (int k = 0; k < 3; ++k) joined[mesh.tris[f][k]].push_back(r.from[f][k]);
  for (auto& j : joined) {
    std::sort(j.begin(), j.end());
    j.erase(std::unique(j.begin(), j.end()), j.end());
  }
  const std::vector<std::vector<uint32_t>> faces = FacesAt(in);
  bool moved = false;
  std::vector<char> done(in.verts.size(), 0);
  const EdgesFrom edges(byPosition);
  edges.EachEdge([&](uint32_t low, uint32_t high, EdgesFrom::Span forward, EdgesFrom::Span backward) {
    const uint32_t n = forward.second - forward.first;
    if (n != backward.second - backward.first || n < 2) return;
    for (uint32_t position : {low, high}) {
      // The corners at this end: rounded vertex and vertex of `in`.
      std::vector<std::pair<uint32_t, uint32_t>> corners;
      for (const EdgesFrom::Span& uses : {forward, backward})
        for (uint32_t u = uses.first; u < uses.second; ++u) {
          const uint32_t f = edges.Corner(u) / 3, c = edges.Corner(u) % 3;
          for (uint32_t k : {c, (c + 1) % 3})
            if (id[mesh.tris[f][k]] == position) corners.push_back({mesh.tris[f][k], r.from[f][k]});
        }
      std::sort(corners.begin(), corners.end());
      const auto [keepVertex, keep] = corners.front();
      for (const auto& [vertex, source] : corners) {
        // Another rounded vertex moves whole; within the first, its other sources.
        const std::vector<uint32_t> one{source};
        for (uint32_t o : vertex != keepVertex ? joined[vertex] : one) {
          if (o == keep || done[o]) continue;
          done[o] = 1;
          const vec3 before = at[o];
          StepAlong(in, faces[o], o, at, in.verts[o] - in.verts[keep]);
          moved = moved || !(before.x == at[o].x && before.y == at[o].y && before.z == at[o].z);
        }
      }
    }
  });
  return moved;
}

}  // namespace

Closedness ClosednessByIndex(const std::vector<uint64_t>& triVerts) {
  // Indices numbered densely in the order first met.
  IndexOf<uint64_t, KeyBits> dense(triVerts.size());
  std::vector<uint32_t> tri(triVerts.size());
  uint32_t n = 0;
  for (size_t i = 0; i < tri.size(); ++i) {
    const auto [id, fresh] = dense.Insert(triVerts[i], n);
    n += fresh;
    tri[i] = id;
  }
  return Judge(tri, n);
}

Closedness ClosednessByFloatPosition(const MeshGL& mesh) {
  const size_t p = mesh.numProp < 3 ? 3 : mesh.numProp;
  const std::vector<uint32_t> joined = JoinByPosition(mesh.vertProperties.size() / p, [&](size_t v) {
                                         const float* q = &mesh.vertProperties[v * p];
                                         return vec3(q[0], q[1], q[2]);
                                       }).id;
  // Corners past the vertices are one id of their own.
  const uint32_t none = static_cast<uint32_t>(joined.size());
  std::vector<uint32_t> tri;
  tri.reserve(mesh.triVerts.size());
  for (uint32_t i : mesh.triVerts) tri.push_back(i < joined.size() ? joined[i] : none);
  return Judge(tri, joined.size() + 1);
}

double FloatStep(double magnitude) {
  const float at = static_cast<float>(std::fabs(magnitude));
  return static_cast<double>(std::nextafter(at, std::numeric_limits<float>::infinity())) - static_cast<double>(at);
}

double LargestCoordinate(const Manifold& solid) {
  if (solid.IsEmpty()) return 0;
  const Box b = solid.BoundingBox();
  return std::max({std::fabs(b.min.x), std::fabs(b.min.y), std::fabs(b.min.z), std::fabs(b.max.x),
                   std::fabs(b.max.y), std::fabs(b.max.z)});
}

namespace {

// Faces of the rounded mesh that do not face the way their face of `in` faces in doubles:
// turned over by rounding, or left without area.
std::vector<uint32_t> TurnedFaces(const MeshData& in, const Rounded& r) {
  std::vector<uint32_t> turned;
  for (uint32_t f = 0; f < r.mesh.tris.size(); ++f) {
    const Tri &t = r.mesh.tris[f], &o = r.from[f];
    const vec3* q = &r.mesh.verts[0];
    const vec3 want = Cross(in.verts[o[1]] - in.verts[o[0]], in.verts[o[2]] - in.verts[o[0]]);
    if (!(Dot(Cross(q[t[1]] - q[t[0]], q[t[2]] - q[t[0]]), want) > 0)) turned.push_back(f);
  }
  return turned;
}

// A float mesh a reader may be given: closed by float position (every edge used once each
// way when `paired`), and no faces that cross or lie flat. *reply is set to `m` with its
// verdict when it is.
bool Sound(const Manifold& m, bool paired, FloatReply* reply) {
  if (m.IsEmpty()) return false;
  const MeshGL g = m.GetMeshGL();
  const Closedness c = ClosednessByFloatPosition(g);
  if (!(paired ? c.Paired() : c.Closed())) return false;
  const FloatCrossings x = CrossingsByFloatPosition(g);
  if (!x.None()) return false;
  *reply = {m, c, x};
  return true;
}

Manifold Split(const MeshData& mesh) {
  MeshData copy = CopyOf(mesh);
  SplitPinchedVertices(copy);
  return MakeManifold(std::move(copy));
}

// The steps of RoundToFloat on `in`: the first result that is sound (*reply set to it with
// its verdict), else the plain rounding.
Manifold RoundOnce(const MeshData& in, FloatReply* reply) {
  std::vector<vec3> at = FloatPositions(in);
  Rounded r = RoundAndCollapse(in, at);
  const Manifold rounded = MakeManifold(CopyOf(r.mesh));
  if (rounded.IsEmpty()) return rounded;
  const MeshGL g = rounded.GetMeshGL();
  const Closedness c = ClosednessByFloatPosition(g);
  const std::vector<uint32_t> turnedFaces = TurnedFaces(in, r);
  const size_t turned = turnedFaces.size();
  if (c.Paired() && turned == 0) {
    const FloatCrossings x = CrossingsByFloatPosition(g);
    if (x.None()) {
      *reply = {rounded, c, x};
      return rounded;
    }
  }

  // A sliver turned over by rounding: a corner a float step back, where that turns fewer.
  if (c.Closed() && turned > 0) {
    std::vector<vec3> back = at;
    if (StepTurnedFacesBack(in, back)) {
      const Rounded b = RoundAndCollapse(in, back);
      if (IsClosedOriented(b.mesh.tris) && TurnedFaces(in, b).empty()) {
        const Manifold m = Split(b.mesh);
        if (Sound(m, c.Paired(), reply)) return m;
      }
    }
  }

  // Vertices at one float position without an edge between them (a sliver's far corners):
  // a reader joins them anyway, so they are joined here too, and a vertex where two parts
  // only touch is then split per fan again.
  // A face turned over mostly folds onto a neighbour, which the joined mesh keeps: then
  // the mesh is neither joined nor tested.
  if (!(turned > 0 && CrossesAtFaces(r.mesh, turnedFaces))) {
    MeshData welded = CopyOf(r.mesh);
    WeldCloseVertices(welded, 0);
    if (!welded.tris.empty() && IsClosedOriented(welded.tris)) {
      const Manifold m = Split(welded);
      if (Sound(m, false, reply)) return m;
    }
  }

  // Parts that share an edge by float position: a float step apart, the way they lie in
  // doubles. A step can bring other vertices onto one position, so a few rounds are allowed.
  if (!c.Closed() || c.sharedEdges == 0) return rounded;
  for (int round = 0; round < 4 && StepSharedEdgesApart(in, r, at); ++round) {
    StepTurnedFacesBack(in, at);
    r = RoundAndCollapse(in, at);
    if (!IsClosedOriented(r.mesh.tris) || !TurnedFaces(in, r).empty()) continue;
    const Manifold apart = Split(r.mesh);
    // Floats a step apart where the doubles were a hair apart can still cross.
    if (Sound(apart, true, reply)) return apart;
  }
  return rounded;
}

// RoundToFloat; *reply holds the result with its verdict when it is sound, else no solid.
Manifold Round(const Manifold& solid, FloatReply* reply) {
  if (solid.IsEmpty()) return solid;
  const Manifold first = RoundOnce(*solid.Data(), reply);
  if (!reply->solid.IsEmpty()) return first;
  // Slivers and gaps thinner than a few float steps turn over or cross whatever way their
  // corners round: their short edges are collapsed and their caps flipped in doubles first,
  // by the least that works.
  const double step = FloatStep(LargestCoordinate(solid));
  for (double steps : {4.0, 32.0}) {
    MeshData w;
    if (!CollapseSlivers(*solid.Data(), steps * step, &w) || w.tris.empty()) continue;
    const Manifold m = RoundOnce(w, reply);
    if (!reply->solid.IsEmpty()) return m;
  }
  return first;
}

}  // namespace

Manifold RoundToFloat(const Manifold& solid) {
  FloatReply reply;
  return Round(solid, &reply);
}

FloatReply RoundForReply(const Manifold& solid) {
  FloatReply reply;
  const Manifold rounded = Round(solid, &reply);
  if (!reply.solid.IsEmpty() || rounded.IsEmpty()) return reply;
  const MeshGL g = rounded.GetMeshGL();
  return {rounded, ClosednessByFloatPosition(g), CrossingsByFloatPosition(g)};
}

}  // namespace kernel
