/*
 * Makes small JSON designs and STL attachments for tests, builds a design, and reduces the solid
 * to values a test can compare. CubeObject and Stl make the elements that Document gathers;
 * BuildDoc serialises the document and hands it to a new pipeline. The measuring functions read
 * the bounding box or the exported mesh, whose vertex rows start with the position and may go on
 * with the colour.
 */
#include "solid_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>

#include "pipeline/vexa_pipeline.h"
#include "tool/base64.h"

namespace combinetest {

json CubeObject(const std::string& vid, double sx, double sy, double sz, std::array<double, 3> move,
                const std::string& color) {
  json o = {{"vid", vid},
            {"type", "cube"},
            {"size", {{"x", sx}, {"y", sy}, {"z", sz}}},
            {"move", {{"x", move[0]}, {"y", move[1]}, {"z", move[2]}}}};
  // Without a colour the key is left out, so the object has none rather than an empty one.
  if (!color.empty()) o["color"] = {{"color", color}};
  return o;
}

json Document(const std::vector<json>& objects, const std::vector<json>& attachments) {
  return json{{"objects", json(objects)}, {"attachments", json(attachments)}};
}

namespace {

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutLE32(out, bits);
}

}  // namespace

std::string StlBase64(const kernel::MeshGL& m) {
  // A header of spaces cannot begin with "solid", which would make the reader take the file for
  // ASCII.
  std::vector<uint8_t> out(80, ' ');
  PutLE32(out, static_cast<uint32_t>(m.NumTri()));
  for (size_t t = 0; t < m.NumTri(); ++t) {
    for (int i = 0; i < 3; ++i) PutFloat(out, 0);
    // Rows are numProp wide but only the first three values are written, so colours are skipped.
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) PutFloat(out, m.vertProperties[m.triVerts[3 * t + c] * m.numProp + a]);
    out.push_back(0);
    out.push_back(0);
  }
  return vexamanifold::Base64Encode(out.data(), out.size());
}

json Stl(const std::string& vid, const std::string& content, const std::string& filetype) {
  return {{"vid", vid}, {"filetype", filetype}, {"filename", vid + ".stl"}, {"content", content}};
}

kernel::Manifold BuildDoc(const json& doc, const std::string& vid, bool colours) {
  vexamanifold::VexaPipeline p;
  p.wantColors = colours;
  return p.Build(doc.dump(), vid);
}

Extent ExtentOf(const kernel::Manifold& solid) {
  const kernel::Box b = solid.BoundingBox();
  return Extent{{b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z}};
}

std::vector<Extent> Pieces(const kernel::Manifold& solid) {
  const kernel::MeshGL64 m = solid.GetMeshGL64();
  const size_t n = m.NumVert();
  // Vertices split by colour share a position: join them first.
  std::map<std::tuple<double, double, double>, size_t> byPos;
  std::vector<size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  // Follows parents to the set's root, shortening the path on the way.
  auto find = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  auto join = [&](size_t a, size_t b) { parent[find(a)] = find(b); };
  for (size_t v = 0; v < n; ++v) {
    const double* p = &m.vertProperties[v * m.numProp];
    // The first vertex at a position represents it; later ones join only if their coordinates are
    // exactly equal.
    auto [it, fresh] = byPos.emplace(std::make_tuple(p[0], p[1], p[2]), v);
    if (!fresh) join(v, it->second);
  }
  for (size_t t = 0; t + 2 < m.triVerts.size(); t += 3) {
    join(m.triVerts[t], m.triVerts[t + 1]);
    join(m.triVerts[t], m.triVerts[t + 2]);
  }
  std::map<size_t, Extent> pieces;
  for (size_t v = 0; v < n; ++v) {
    const double* p = &m.vertProperties[v * m.numProp];
    // A new Extent holds zeros, so a piece's first vertex must overwrite it: a piece spanning 5 to
    // 6 would otherwise get min 0.
    auto [it, fresh] = pieces.try_emplace(find(v));
    for (int a = 0; a < 3; ++a) {
      if (fresh || p[a] < it->second.min[a]) it->second.min[a] = p[a];
      if (fresh || p[a] > it->second.max[a]) it->second.max[a] = p[a];
    }
  }
  std::vector<Extent> out;
  for (auto& [root, e] : pieces) out.push_back(e);
  // Comparing in steps of 1e-6 keeps rounding noise in min x from deciding the order before min y
  // is looked at.
  auto rounded = [](const Extent& e) {
    return std::make_tuple(std::round(e.min[0] * 1e6), std::round(e.min[1] * 1e6),
                           std::round(e.min[2] * 1e6));
  };
  std::sort(out.begin(), out.end(),
            [&](const Extent& a, const Extent& b) { return rounded(a) < rounded(b); });
  return out;
}

std::set<std::array<int, 3>> Colours(const kernel::Manifold& solid) {
  std::set<std::array<int, 3>> out;
  const kernel::MeshGL64 m = solid.GetMeshGL64();
  if (m.numProp < 6) return out;
  for (size_t v = 0; v < m.NumVert(); ++v) {
    const double* p = &m.vertProperties[v * m.numProp];
    // Rounds instead of truncating, so 0.999999 still gives 255 and not 254.
    out.insert({static_cast<int>(std::lround(p[3] * 255)), static_cast<int>(std::lround(p[4] * 255)),
                static_cast<int>(std::lround(p[5] * 255))});
  }
  return out;
}

}  // namespace combinetest
