// Index-level checks and repairs shared by the mesh constructors and the booleans.
#include "mesh_checks/mesh_topology.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "mesh_checks/position_index.h"

namespace kernel {

namespace {
// Directed edges (EdgeKey) to the face holding each.
using EdgeFaces = IndexOf<uint64_t, KeyBits>;
}  // namespace

EdgesFrom::EdgesFrom(const std::vector<Tri>& tris) {
  uint32_t nv = 0;
  for (const Tri& t : tris) nv = std::max({nv, t[0] + 1, t[1] + 1, t[2] + 1});
  start_.assign(static_cast<size_t>(nv) + 1, 0);
  for (const Tri& t : tris)
    for (uint32_t v : t) ++start_[v + 1];
  for (uint32_t v = 0; v < nv; ++v) start_[v + 1] += start_[v];
  edges_.resize(tris.size() * 3);
  std::vector<uint32_t> next(start_.begin(), start_.end() - 1);
  for (uint32_t c = 0; c < tris.size() * 3; ++c) edges_[next[tris[c / 3][c % 3]]++] = {tris[c / 3][(c % 3 + 1) % 3], c};
  for (uint32_t v = 0; v < nv; ++v) std::sort(edges_.begin() + start_[v], edges_.begin() + start_[v + 1]);
}

EdgesFrom::Span EdgesFrom::Range(uint32_t a, uint32_t b) const {
  if (a >= start_.size() - 1) return {0, 0};
  const auto end = edges_.begin() + start_[a + 1];
  const auto lo = std::lower_bound(edges_.begin() + start_[a], end, std::pair<uint32_t, uint32_t>{b, 0});
  auto hi = lo;
  while (hi != end && hi->first == b) ++hi;
  return {static_cast<uint32_t>(lo - edges_.begin()), static_cast<uint32_t>(hi - edges_.begin())};
}

bool IsClosedOriented(const std::vector<Tri>& tris) {
  bool once = true;
  EdgesFrom(tris).EachEdge([&](uint32_t, uint32_t, EdgesFrom::Span forward, EdgesFrom::Span backward) {
    once = once && forward.second - forward.first == 1 && backward.second - backward.first == 1;
  });
  return once;
}

namespace {

// Faces whose half-planes about an edge differ by less than this (radians) lie on one
// plane: rounding of the third corner must not decide which of two coinciding faces comes
// first.
constexpr double kSameAngle = 1e-12;

// One face's corner on an edge from `lo` to `hi` (lo < hi), in face order.
struct Around {
  uint32_t corner;
  bool opens;  // runs from the edge's higher vertex to its lower one
  double angle = 0;
  int group = 0;
};

// Pairs the faces about one edge. A face that runs lo -> hi has its solid on the side of
// decreasing angle about the axis lo -> hi, one that runs back on the side of increasing
// angle: in increasing angle a face running back opens a wedge of solid and the next face
// running forward closes it. Coinciding faces close before they open (no wedge of zero
// thickness), and repeated shells pair with themselves.
void PairAround(const std::vector<vec3>& verts, const std::vector<Tri>& tris, uint32_t lo, uint32_t hi,
                std::vector<Around>& faces, std::vector<uint32_t>& partner) {
  const vec3 axis = verts[hi] - verts[lo];
  const double len = std::sqrt(Dot(axis, axis));
  const vec3 d = len > 0 ? vec3{axis.x / len, axis.y / len, axis.z / len} : vec3{0, 0, 0};
  vec3 u{0, 0, 0}, v{0, 0, 0};
  for (Around& a : faces) {
    const uint32_t third = tris[a.corner / 3][(a.corner % 3 + 2) % 3];
    const vec3 w0 = verts[third] - verts[lo];
    const vec3 w = w0 - d * Dot(w0, d);
    if (&a == &faces.front()) {
      const double wl = std::sqrt(Dot(w, w));
      u = wl > 0 ? vec3{w.x / wl, w.y / wl, w.z / wl} : vec3{0, 0, 0};
      v = Cross(d, u);
    }
    double angle = std::atan2(Dot(w, v), Dot(w, u));
    if (angle < 0) angle += 2 * M_PI;
    if (angle > 2 * M_PI - kSameAngle) angle = 0;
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
    return a.opens ? a.corner < b.corner : a.corner > b.corner;
  });
  // Around the circle: start after the place where the most wedges are still to open.
  const size_t n = faces.size();
  int balance = 0, lowest = 0;
  size_t start = 0;
  for (size_t k = 0; k < n; ++k) {
    balance += faces[k].opens ? 1 : -1;
    if (balance < lowest) lowest = balance, start = k + 1;
  }
  std::vector<uint32_t> open;
  for (size_t s = 0; s < n; ++s) {
    const Around& a = faces[(start + s) % n];
    if (a.opens) {
      open.push_back(a.corner);
      continue;
    }
    // Balanced, and starting at the lowest point: never empty.
    partner[a.corner] = open.back();
    partner[open.back()] = a.corner;
    open.pop_back();
  }
}

}  // namespace

bool PairAcrossEdges(const std::vector<vec3>& verts, const std::vector<Tri>& tris, std::vector<uint32_t>* partner,
                     size_t* splitEdges, size_t* openEdges) {
  const EdgesFrom edges(tris);
  partner->assign(tris.size() * 3, UINT32_MAX);
  size_t split = 0, open = 0;
  std::vector<Around> around;
  edges.EachEdge([&](uint32_t v, uint32_t w, EdgesFrom::Span forward, EdgesFrom::Span backward) {
    const auto [f0, f1] = forward;
    const auto [b0, b1] = backward;
    if (f1 - f0 != b1 - b0) {
      ++open;
      return;
    }
    if (f1 - f0 == 1) {
      (*partner)[edges.Corner(f0)] = edges.Corner(b0), (*partner)[edges.Corner(b0)] = edges.Corner(f0);
      return;
    }
    ++split;
    // The faces in face order, as they were written.
    const uint32_t lo = std::min(v, w), hi = std::max(v, w);
    around.clear();
    for (uint32_t i = f0, j = b0; i < f1 || j < b1;) {
      const uint32_t c = j >= b1 || (i < f1 && edges.Corner(i) < edges.Corner(j)) ? edges.Corner(i++) : edges.Corner(j++);
      around.push_back({c, tris[c / 3][c % 3] == hi});
    }
    PairAround(verts, tris, lo, hi, around, *partner);
  });
  if (splitEdges) *splitEdges = split;
  if (openEdges) *openEdges = open;
  return open == 0;
}

std::vector<uint32_t> SplitFans(MeshData& mesh, const std::vector<uint32_t>& partner) {
  const std::vector<Tri> tris = mesh.tris;
  // A corner and the corner of the same vertex in the face paired across its outgoing edge
  // lie in one fan.
  VertexSets fans(tris.size() * 3);
  for (uint32_t c = 0; c < tris.size() * 3; ++c) {
    const uint32_t p = partner[c];
    if (p != UINT32_MAX) fans.Join(c, p / 3 * 3 + (p % 3 + 1) % 3);
  }
  std::vector<uint32_t> fanOf = fans.Roots();
  std::vector<uint32_t> copy(tris.size() * 3, UINT32_MAX);
  std::vector<char> vertexSeen(mesh.verts.size(), 0);
  for (uint32_t c = 0; c < tris.size() * 3; ++c) {
    uint32_t& at = copy[fanOf[c]];
    if (at == UINT32_MAX) {
      // The vertex itself for its first fan, a copy for each other.
      const uint32_t v = tris[c / 3][c % 3];
      at = vertexSeen[v] ? static_cast<uint32_t>(mesh.verts.size()) : v;
      if (vertexSeen[v]) mesh.verts.push_back(mesh.verts[v]);
      vertexSeen[v] = 1;
    }
    mesh.tris[c / 3][c % 3] = at;
  }
  return fanOf;
}

void SplitPinchedVertices(MeshData& mesh) {
  std::vector<uint32_t> partner;
  PairAcrossEdges(mesh.verts, mesh.tris, &partner);
  SplitFans(mesh, partner);
}

bool SplitTouchingEdges(MeshData& mesh, double part) {
  std::vector<uint32_t> partner;
  if (!PairAcrossEdges(mesh.verts, mesh.tris, &partner)) return false;
  MeshData split = CopyOf(mesh);
  const std::vector<uint32_t> fanOf = SplitFans(split, partner);
  if (!IsClosedOriented(split.tris)) return false;
  // Each copy of a vertex of several fans moved into its own part, against the
  // angle-weighted normal of its faces, so that the parts stay apart by position too.
  const std::vector<Tri>& tris = mesh.tris;
  std::vector<uint32_t> fansAt(mesh.verts.size(), 0);
  std::vector<vec3> normal(tris.size() * 3, vec3(0, 0, 0));
  for (uint32_t c = 0; c < tris.size() * 3; ++c) {
    const Tri& t = tris[c / 3];
    if (fanOf[c] == c) ++fansAt[t[c % 3]];
    const vec3 p = mesh.verts[t[c % 3]], u = mesh.verts[t[(c % 3 + 1) % 3]] - p, w = mesh.verts[t[(c % 3 + 2) % 3]] - p;
    const vec3 n = Cross(u, w);
    const double len = std::sqrt(Dot(n, n)), angle = std::atan2(len, Dot(u, w));
    if (len > 0) normal[fanOf[c]] = normal[fanOf[c]] + n * (angle / len);
  }
  for (uint32_t c = 0; c < tris.size() * 3 && part > 0; ++c) {
    const uint32_t v = tris[c / 3][c % 3];
    if (fanOf[c] != c || fansAt[v] < 2) continue;
    const double len = std::sqrt(Dot(normal[c], normal[c]));
    if (!(len > 1e-6)) return false;
    split.verts[split.tris[c / 3][c % 3]] = mesh.verts[v] - normal[c] * (part / len);
  }
  mesh.tris = std::move(split.tris);
  mesh.verts = std::move(split.verts);
  return true;
}

void CompactVertices(MeshData& mesh) {
  std::vector<uint32_t> remap(mesh.verts.size(), UINT32_MAX);
  std::vector<vec3> verts;
  verts.reserve(mesh.verts.size());
  for (Tri& t : mesh.tris)
    for (uint32_t& i : t) {
      if (remap[i] == UINT32_MAX) {
        remap[i] = static_cast<uint32_t>(verts.size());
        verts.push_back(mesh.verts[i]);
      }
      i = remap[i];
    }
  mesh.verts = std::move(verts);
}

void KeepFaces(MeshData& mesh, const std::vector<char>& keep) {
  const size_t np = static_cast<size_t>(mesh.numProp);
  size_t k = 0;
  for (size_t f = 0; f < mesh.tris.size(); ++f) {
    if (!keep[f]) continue;
    mesh.tris[k] = mesh.tris[f];
    std::copy_n(mesh.faceProps.begin() + f * np, np, mesh.faceProps.begin() + k * np);
    ++k;
  }
  mesh.tris.resize(k);
  mesh.faceProps.resize(k * np);
}

void Renumber(MeshData& mesh, const std::vector<uint32_t>& to) {
  std::vector<char> keep(mesh.tris.size());
  for (size_t f = 0; f < mesh.tris.size(); ++f) {
    Tri& t = mesh.tris[f];
    if (!to.empty())
      for (uint32_t& v : t) v = to[v];
    keep[f] = t[0] != t[1] && t[1] != t[2] && t[2] != t[0];
  }
  KeepFaces(mesh, keep);
}

size_t DropFoldedPairs(MeshData& mesh) {
  // The latest face still unmatched on each set of corners (from the lowest, as written), and
  // for each face the one it hides there.
  FaceIndex latest(mesh.tris.size());
  std::vector<uint32_t> below(mesh.tris.size(), UINT32_MAX);
  std::vector<char> keep(mesh.tris.size(), 1);
  size_t pairs = 0;
  for (uint32_t f = 0; f < mesh.tris.size(); ++f) {
    Tri key = mesh.tris[f];
    std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
    const Tri back{key[0], key[2], key[1]};
    const uint32_t at = latest.Find(back);
    if (at != UINT32_MAX) {
      keep[at] = keep[f] = 0;
      ++pairs;
      if (below[at] == UINT32_MAX)
        latest.Erase(back);
      else
        latest.Set(back, below[at]);
      continue;
    }
    const auto [top, fresh] = latest.Insert(key, f);
    if (!fresh) below[f] = top, latest.Set(key, f);
  }
  if (pairs > 0) KeepFaces(mesh, keep);
  return pairs;
}

size_t DropParts(MeshData& mesh, const PartTest& drop, bool unlessAll) {
  VertexSets sets(mesh.verts.size());
  for (const Tri& t : mesh.tris) sets.Join(t[1], t[0]), sets.Join(t[2], t[0]);
  // Six times the volume and twice the area of every part, by its root vertex.
  std::vector<uint32_t> root(mesh.tris.size());
  std::vector<double> volume(mesh.verts.size(), 0), area(mesh.verts.size(), 0);
  for (size_t f = 0; f < mesh.tris.size(); ++f) {
    const Tri& t = mesh.tris[f];
    // About a corner of the part, so that a tiny part far from the origin keeps its digits.
    const uint32_t r = root[f] = sets.Find(t[0]);
    const vec3& o = mesh.verts[r];
    const vec3 a = mesh.verts[t[0]] - o, b = mesh.verts[t[1]] - o, c = mesh.verts[t[2]] - o;
    const vec3 n = Cross(b - a, c - a);
    volume[r] += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    area[r] += std::sqrt(Dot(n, n));
  }
  std::vector<char> keep(mesh.tris.size());
  size_t kept = 0;
  for (size_t f = 0; f < mesh.tris.size(); ++f) kept += keep[f] = !drop(volume[root[f]], area[root[f]]);
  const size_t dropped = mesh.tris.size() - kept;
  if (dropped == 0 || (kept == 0 && unlessAll)) return 0;
  KeepFaces(mesh, keep);
  CompactVertices(mesh);
  return dropped;
}

size_t DropThinParts(MeshData& mesh, double thickness) {
  return DropParts(mesh, [&](double volume6, double area2) {
    // 2 V / A, with V = volume6 / 6 and A = area2 / 2.
    const double mean = 2 * std::fabs(volume6) / 3 / area2;
    return !(mean >= thickness);
  });
}

bool AllFinite(const std::vector<vec3>& verts) {
  for (const vec3& v : verts)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
  return true;
}

size_t FlipCaps(MeshData& mesh, const CollinearFn& collinear, const StrictlyBetweenFn& between) {
  auto& tris = mesh.tris;
  const auto& p = mesh.verts;
  // Most meshes have no cap at all: the edge map is built at the first one.
  uint32_t first = 0;
  while (first < tris.size() && !collinear(p[tris[first][0]], p[tris[first][1]], p[tris[first][2]])) ++first;
  if (first == tris.size()) return 0;
  EdgeFaces faceOf(tris.size() * 3);
  for (uint32_t f = 0; f < tris.size(); ++f)
    for (int i = 0; i < 3; ++i) faceOf.Set(EdgeKey(tris[f][i], tris[f][(i + 1) % 3]), f);
  auto len2 = [&](uint32_t a, uint32_t b) {
    const vec3 d = p[a] - p[b];
    return d.x * d.x + d.y * d.y + d.z * d.z;
  };
  size_t flipped = 0;
  for (uint32_t f = first; f < tris.size(); ++f) {
    const Tri t = tris[f];
    if (f > first && !collinear(p[t[0]], p[t[1]], p[t[2]])) continue;
    int e = 0;  // the longest edge t[e] -> t[e+1]
    for (int i = 1; i < 3; ++i)
      if (len2(t[i], t[(i + 1) % 3]) > len2(t[e], t[(e + 1) % 3])) e = i;
    const uint32_t a = t[e], b = t[(e + 1) % 3], c = t[(e + 2) % 3];
    if (!between(p[a], p[c], p[b])) continue;
    const uint32_t g = faceOf.Find(EdgeKey(b, a));
    if (g == UINT32_MAX) continue;
    const Tri& u = tris[g];
    const uint32_t d = u[0] != a && u[0] != b ? u[0] : u[1] != a && u[1] != b ? u[1] : u[2];
    if (d == c || faceOf.Find(EdgeKey(c, d)) != UINT32_MAX || faceOf.Find(EdgeKey(d, c)) != UINT32_MAX) continue;
    if (collinear(p[a], p[d], p[c]) || collinear(p[d], p[b], p[c])) continue;
    // (a, b, c) and (b, a, d) become (a, d, c) and (d, b, c): the same region as (b, a, d).
    for (uint64_t k : {EdgeKey(a, b), EdgeKey(b, c), EdgeKey(c, a), EdgeKey(b, a), EdgeKey(a, d), EdgeKey(d, b)})
      faceOf.Erase(k);
    tris[f] = {a, d, c};
    tris[g] = {d, b, c};
    for (uint32_t h : {f, g})
      for (int i = 0; i < 3; ++i) faceOf.Set(EdgeKey(tris[h][i], tris[h][(i + 1) % 3]), h);
    for (int k = 0; k < mesh.numProp; ++k) mesh.faceProps[f * mesh.numProp + k] = mesh.faceProps[g * mesh.numProp + k];
    ++flipped;
  }
  return flipped;
}

namespace {

MeshData SideBySide(const std::vector<const MeshData*>& parts) {
  MeshData out;
  for (const MeshData* p : parts)
    if (p) out.numProp = std::max(out.numProp, p->numProp), out.precision = std::max(out.precision, p->precision);
  for (const MeshData* p : parts) {
    if (!p) continue;
    const uint32_t base = static_cast<uint32_t>(out.verts.size());
    out.verts.insert(out.verts.end(), p->verts.begin(), p->verts.end());
    for (size_t f = 0; f < p->tris.size(); ++f) {
      const Tri& t = p->tris[f];
      out.tris.push_back({t[0] + base, t[1] + base, t[2] + base});
      for (int k = 0; k < out.numProp; ++k)
        out.faceProps.push_back(k < p->numProp ? p->faceProps[f * p->numProp + k] : 0.0);
    }
  }
  return out;
}

}  // namespace

Manifold Concatenate(const std::vector<const MeshData*>& parts) { return MakeManifold(SideBySide(parts)); }

Manifold ConcatenateParts(const std::vector<std::shared_ptr<const MeshData>>& parts) {
  std::vector<const MeshData*> raw;
  for (const auto& p : parts) raw.push_back(p.get());
  MeshData out = SideBySide(raw);
  out.exact = SideBySideExactForm(parts);
  // Parts whose boxes are apart cannot touch: clean parts make clean doubles.
  bool clean = true;
  std::vector<Box> boxes;
  for (const auto& p : parts) {
    if (!p) continue;
    clean = clean && p->checked == Verdict::Clean;
    Box b;
    for (const vec3& v : p->verts) b.Union(v);
    for (const Box& o : boxes) clean = clean && !o.Overlaps(b);
    boxes.push_back(b);
    if (!clean) break;
  }
  if (clean) out.checked = Verdict::Clean;
  return MakeManifold(std::move(out));
}

namespace {

// Renumbers every vertex to `root[v]`; triangles that collapse go, and a triangle and its
// reverse, folded onto each other, go too.
void JoinVertices(MeshData& mesh, const std::vector<uint32_t>& root) {
  Renumber(mesh, root);
  DropFoldedPairs(mesh);
  CompactVertices(mesh);
}

}  // namespace

PointGrid::Cell PointGrid::CellOf(const vec3& p) const {
  if (!(eps_ > 0)) {
    // -0 and 0 are one position: adding 0 makes -0 the 0 whose bits the cell is.
    const double x = p.x + 0.0, y = p.y + 0.0, z = p.z + 0.0;
    Cell bits;
    std::memcpy(&bits[0], &x, 8), std::memcpy(&bits[1], &y, 8), std::memcpy(&bits[2], &z, 8);
    return bits;
  }
  // A whole number converts as it is. Beyond the range of cells (and for what is no number)
  // the points at each end share one cell, whose neighbours Near can still name.
  auto cell = [&](double v) {
    const double c = std::floor(v / eps_);
    return std::fabs(c) < 9e18 ? static_cast<long long>(c) : c < 0 ? -(1LL << 62) : (1LL << 62);
  };
  return {cell(p.x), cell(p.y), cell(p.z)};
}

size_t WeldCloseVertices(MeshData& mesh, double eps) {
  const size_t n = mesh.verts.size();
  VertexSets sets(n);
  PointGrid grid(eps, n);
  size_t joined = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const vec3 p = mesh.verts[i];
    grid.Near(p, [&](uint32_t j) {
      const vec3 d = mesh.verts[j] - p;
      if (std::fabs(d.x) <= eps && std::fabs(d.y) <= eps && std::fabs(d.z) <= eps && sets.Join(i, j)) ++joined;
      return false;
    });
    grid.Add(p, i);
  }
  if (joined == 0) return 0;
  JoinVertices(mesh, sets.Roots());
  return joined;
}

std::vector<uint32_t> JoinShortEdges(const MeshData& in, double tolerance) {
  const size_t nv = in.verts.size();
  std::vector<uint32_t> leader(nv);
  std::iota(leader.begin(), leader.end(), 0u);
  // Each group as a list: next[v] follows v in its group, last[l] ends the group of l.
  std::vector<uint32_t> next(nv, UINT32_MAX), last(leader);
  for (const Tri& t : in.tris)
    for (int i = 0; i < 3; ++i) {
      const uint32_t a = t[i], b = t[(i + 1) % 3];
      if (a > b || Length(in.verts[a] - in.verts[b]) > tolerance) continue;
      const uint32_t la = leader[a], lb = leader[b];
      if (la == lb) continue;
      const uint32_t keep = std::min(la, lb), gone = std::max(la, lb);
      const vec3 at = in.verts[keep];
      bool near = true;
      for (uint32_t m = gone; near && m != UINT32_MAX; m = next[m])
        near = Length(in.verts[m] - at) <= tolerance;
      if (!near) continue;
      for (uint32_t m = gone; m != UINT32_MAX; m = next[m]) leader[m] = keep;
      next[last[keep]] = gone;
      last[keep] = last[gone];
    }
  return leader;
}

size_t CollapseShortEdges(MeshData& mesh, double eps) {
  const std::vector<uint32_t> leader = JoinShortEdges(mesh, eps);
  size_t joined = 0;
  for (uint32_t v = 0; v < leader.size(); ++v) joined += leader[v] != v;
  if (joined == 0) return 0;
  JoinVertices(mesh, leader);
  return joined;
}

}  // namespace kernel
