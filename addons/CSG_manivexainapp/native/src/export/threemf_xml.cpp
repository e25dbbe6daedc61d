#include "export/threemf_xml.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "kernel/float_mesh.h"

namespace vexamanifold {

namespace {

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<model unit=\"millimeter\""
    " xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\""
    " xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\">"
    "<resources>";

void AppendNumber(std::string& out, double v) {
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%.9g", v);
  out.append(buf, n > 0 ? size_t(n) : 0);
}

void AppendInt(std::string& out, uint64_t v) { out += std::to_string(v); }

void AppendAttr(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

void AppendAttr(std::string& out, const char* name, uint64_t value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendInt(out, value);
  out += '"';
}

// Properties per vertex as the writers read them; 0 when the mesh cannot be written.
// A ragged property array falls back to positions only (single writer) or is refused.
size_t PropertyCount(const kernel::MeshGL64& mesh, bool refuseRagged) {
  size_t p = mesh.numProp < 4 ? 3 : size_t(mesh.numProp);
  if (mesh.vertProperties.size() % p != 0) {
    if (refuseRagged) return 0;
    p = 3;
  }
  if (mesh.vertProperties.size() < p || mesh.triVerts.size() < 3) return 0;
  // Indices past the vertex array would be read when colours are averaged.
  const size_t numVert = mesh.vertProperties.size() / p;
  for (uint64_t i : mesh.triVerts)
    if (i >= numVert) return 0;
  return p;
}

double Channel(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN counts as 0

// "#RRGGBB" of a triangle: the mean of its vertices' clamped channels, times 255, rounded
// half away from zero (mean * 255 = sum * 85, one rounding less). Decimal channels such as
// 0.2 are not exact in binary, so a value a hair below a half still counts as the half.
std::string TriangleColor(const kernel::MeshGL64& mesh, size_t p, size_t tri) {
  static const char* kHex = "0123456789ABCDEF";
  std::string text = "#";
  for (size_t c = 3; c < 6; ++c) {
    double sum = 0;
    for (size_t k = 0; k < 3; ++k) sum += Channel(mesh.vertProperties[mesh.triVerts[3 * tri + k] * p + c]);
    const int byte = static_cast<int>(std::floor(sum * 85.0 + 0.5 + 1e-9));
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

// Colour texts in order of first use.
struct Palette {
  std::vector<std::string> colors;
  std::unordered_map<std::string, size_t> index;
  size_t Add(const std::string& c) {
    auto [it, inserted] = index.emplace(c, colors.size());
    if (inserted) colors.push_back(c);
    return it->second;
  }
};

// Palette index of every triangle; returns true when all triangles share one index.
bool ColorTriangles(const kernel::MeshGL64& mesh, size_t p, Palette& palette,
                    std::vector<size_t>& triIndex) {
  const size_t numTri = mesh.triVerts.size() / 3;
  triIndex.resize(numTri);
  bool uniform = true;
  for (size_t t = 0; t < numTri; ++t) {
    triIndex[t] = palette.Add(TriangleColor(mesh, p, t));
    if (triIndex[t] != triIndex[0]) uniform = false;
  }
  return uniform;
}

void AppendColorGroup(std::string& out, uint64_t id, const std::vector<std::string>& colors) {
  out += "<m:colorgroup";
  AppendAttr(out, "id", id);
  out += '>';
  for (const std::string& c : colors) {
    out += "<m:color";
    AppendAttr(out, "color", LocalXmlEscape(c));
    out += "/>";
  }
  out += "</m:colorgroup>";
}

// Exact doubles of a position, 0 and -0 as one.
struct PositionKey {
  double x, y, z;
  bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PositionHash {
  size_t operator()(const PositionKey& k) const {
    uint64_t h = 1469598103934665603ull;
    for (double v : {k.x, k.y, k.z}) {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      h = (h ^ bits) * 1099511628211ull;
    }
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// <mesh>...</mesh>; with triPid != 0 every triangle carries pid and its palette index as p1.
// A solid's mesh holds a position more than once where its colour or another property
// changes (a seam between two colours): a reader that joins triangles by index would see
// open edges there. Each position is written once, keyed by its exact doubles (never by its
// text: distinct doubles may print alike, and a short edge would vanish), and the triangles
// are renumbered to it; their colours were taken before. A triangle whose corners are not
// three positions has no area and is left out, as the format asks. Returns the closedness
// of what was written.
kernel::Closedness AppendMesh(std::string& out, const kernel::MeshGL64& mesh, size_t p,
                              uint64_t triPid, const std::vector<size_t>& triIndex) {
  out += "<mesh><vertices>";
  const size_t numVert = mesh.vertProperties.size() / p;
  std::vector<uint64_t> written(numVert);
  std::unordered_map<PositionKey, uint64_t, PositionHash> seen;
  seen.reserve(numVert);
  for (size_t v = 0; v < numVert; ++v) {
    const double* q = &mesh.vertProperties[v * p];
    const PositionKey key{q[0] + 0.0, q[1] + 0.0, q[2] + 0.0};
    auto [it, inserted] = seen.emplace(key, seen.size());
    written[v] = it->second;
    if (!inserted) continue;
    out += "<vertex x=\"";
    AppendNumber(out, key.x);
    out += "\" y=\"";
    AppendNumber(out, key.y);
    out += "\" z=\"";
    AppendNumber(out, key.z);
    out += "\"/>";
  }
  out += "</vertices><triangles>";
  const size_t numTri = mesh.triVerts.size() / 3;
  std::vector<uint64_t> tris;
  tris.reserve(mesh.triVerts.size());
  size_t dropped = 0;
  for (size_t t = 0; t < numTri; ++t) {
    const uint64_t a = written[mesh.triVerts[3 * t]], b = written[mesh.triVerts[3 * t + 1]],
                   c = written[mesh.triVerts[3 * t + 2]];
    if (a == b || b == c || c == a) {
      ++dropped;
      continue;
    }
    tris.insert(tris.end(), {a, b, c});
    out += "<triangle";
    AppendAttr(out, "v1", a);
    AppendAttr(out, "v2", b);
    AppendAttr(out, "v3", c);
    if (triPid) {
      AppendAttr(out, "pid", triPid);
      AppendAttr(out, "p1", triIndex[t]);
    }
    out += "/>";
  }
  out += "</triangles></mesh>";
  kernel::Closedness closed = kernel::ClosednessByIndex(tris);
  closed.collapsedTriangles += dropped;
  return closed;
}

// A solid's object must be closed by its indices, or a slicer sees holes: refused, naming it.
void RequireClosed(const kernel::Closedness& c, const std::string& name) {
  if (c.Closed()) return;
  throw std::runtime_error("3MF: object \"" + name + "\" is not closed by its vertex indices (" +
                           std::to_string(c.unpairedEdges) + " open edges, " +
                           std::to_string(c.collapsedTriangles) + " triangles without area)");
}

void AppendTail(std::string& out, const std::vector<uint64_t>& objectIds) {
  out += "</resources><build>";
  for (uint64_t id : objectIds) {
    out += "<item";
    AppendAttr(out, "objectid", id);
    out += "/>";
  }
  out += "</build></model>";
}

size_t EstimateSize(const kernel::MeshGL64& mesh) {
  return 512 + mesh.vertProperties.size() / 3 * 60 + mesh.triVerts.size() / 3 * 50;
}

}  // namespace

std::string LocalXmlEscape(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (b < 32 && b != '\t' && b != '\n' && b != '\r') {
          out += "&#x";
          out += kHex[b >> 4];
          out += kHex[b & 15];
          out += ';';
        } else {
          out += ch;
        }
    }
  }
  return out;
}

namespace {

std::string SingleObjectXML(const kernel::MeshGL64& mesh, const std::string& name, bool mustClose) {
  const size_t p = PropertyCount(mesh, /*refuseRagged=*/false);
  if (p == 0) return std::string();

  const bool colored = p >= 6;
  Palette palette;
  std::vector<size_t> triIndex;
  const bool uniform = colored && ColorTriangles(mesh, p, palette, triIndex);

  std::string out;
  out.reserve(EstimateSize(mesh));
  out += kHead;
  if (colored) AppendColorGroup(out, 1, palette.colors);

  const uint64_t objectId = colored ? 2 : 1;
  out += "<object";
  AppendAttr(out, "id", objectId);
  AppendAttr(out, "type", std::string("model"));
  AppendAttr(out, "name", LocalXmlEscape(name));
  // Triangles that carry colours need a default on their object too, or the format's
  // reference reader refuses the file in strict mode: the colour of the first triangle.
  if (colored) {
    AppendAttr(out, "pid", uint64_t(1));
    AppendAttr(out, "pindex", triIndex[0]);
  }
  out += '>';
  const kernel::Closedness closed = AppendMesh(out, mesh, p, colored && !uniform ? 1 : 0, triIndex);
  if (mustClose) RequireClosed(closed, name);
  out += "</object>";
  AppendTail(out, {objectId});
  return out;
}

}  // namespace

kernel::MeshGL64 ModelMesh(const kernel::Manifold& solid) {
  return kernel::CollapseZeroLengthEdges(solid).GetMeshGL64();
}

std::string ManifoldTo3MFModelXML(const kernel::Manifold& solid, const std::string& name) {
  if (solid.IsEmpty()) return std::string();
  return SingleObjectXML(ModelMesh(solid), name, /*mustClose=*/true);
}

std::string MeshTo3MFModelXML(const kernel::MeshGL64& mesh, const std::string& name) {
  return SingleObjectXML(mesh, name, /*mustClose=*/false);
}

std::string Write3MFMultiObjectXML(const std::vector<ThreeMFPartMesh>& parts) {
  struct BuiltPart {
    const ThreeMFPartMesh* part;
    size_t p;
    bool hasColors;
    bool uniform;
    std::string objectColor;
    std::vector<size_t> triIndex;
  };

  Palette palette;       // triangle colours, shared by all parts
  Palette objectColors;  // colour-group ids 1, 2, ... in order of registration
  std::vector<BuiltPart> built;
  bool anyNonUniform = false;
  size_t estimate = 0;

  for (const ThreeMFPartMesh& part : parts) {
    const size_t p = PropertyCount(part.mesh, /*refuseRagged=*/true);
    if (p == 0) continue;
    BuiltPart b{&part, p, p >= 6, false, std::string(), {}};
    if (b.hasColors) {
      b.uniform = ColorTriangles(part.mesh, p, palette, b.triIndex);
      if (b.uniform)
        b.objectColor = palette.colors[b.triIndex[0]];
      else
        anyNonUniform = true;
    } else {
      b.objectColor = part.color;
    }
    if (!b.objectColor.empty()) objectColors.Add(b.objectColor);
    estimate += EstimateSize(part.mesh);
    built.push_back(std::move(b));
  }
  if (built.empty()) return std::string();

  const uint64_t registered = objectColors.colors.size();
  const uint64_t paletteId = anyNonUniform ? registered + 1 : 0;
  const uint64_t lastGroupId = anyNonUniform ? registered + 1 : registered;

  std::string out;
  out.reserve(estimate);
  out += kHead;
  for (size_t i = 0; i < objectColors.colors.size(); ++i)
    AppendColorGroup(out, i + 1, {objectColors.colors[i]});
  if (anyNonUniform) AppendColorGroup(out, paletteId, palette.colors);

  std::vector<uint64_t> objectIds;
  for (size_t i = 0; i < built.size(); ++i) {
    const BuiltPart& b = built[i];
    const uint64_t id = lastGroupId + 1 + i;
    objectIds.push_back(id);
    out += "<object";
    AppendAttr(out, "id", id);
    AppendAttr(out, "name", LocalXmlEscape(b.part->name));
    AppendAttr(out, "type", std::string("model"));
    if ((!b.hasColors || b.uniform) && !b.objectColor.empty()) {
      AppendAttr(out, "pid", uint64_t(objectColors.index.at(b.objectColor) + 1));
    } else if (b.hasColors) {
      // The default the reader asks of an object whose triangles carry colours.
      AppendAttr(out, "pid", paletteId);
      AppendAttr(out, "pindex", b.triIndex[0]);
    }
    out += '>';
    RequireClosed(AppendMesh(out, b.part->mesh, b.p, b.hasColors && !b.uniform ? paletteId : 0, b.triIndex),
                  b.part->name);
    out += "</object>";
  }
  AppendTail(out, objectIds);
  return out;
}

}  // namespace vexamanifold
