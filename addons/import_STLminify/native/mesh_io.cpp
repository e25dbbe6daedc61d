/*
 * Turns STL bytes into an indexed triangle list and back. Reading first decides between the binary
 * and the text form; either parser then hands nine floats per triangle to a shared indexer, which
 * merges equal corners and counts the triangles it leaves out. Corners stored for a triangle that
 * was then left out are cleared by a last pass over the points. Writing goes the other way, always
 * in binary, with normals computed afresh from the corners.
 */
#include <cmath>
#include <cstring>
#include <cctype>
#include <cstdlib>
#include <unordered_map>

#include "mesh.h"

namespace meshfix {

namespace {

constexpr size_t kHeaderSize = 84;
// A record is 12 bytes of normal, 36 of corners and 2 of attribute. The 64-bit type keeps the size
// sum from wrapping: the largest 32-bit count needs 214748364834 bytes.
constexpr uint64_t kRecordSize = 50;

// Built byte by byte, so the host's byte order does not matter, nor does alignment: records 50
// bytes apart put floats at offsets that are not multiples of four.
uint32_t ReadU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ReadF32(const unsigned char* p) {
  const uint32_t bits = ReadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Overwrites four bytes in place, low byte first; the string must already reach at + 4.
void PutU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void PutF32(std::string& out, size_t at, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutU32(out, at, bits);
}

// Same rule as the page's triangle count: a zero byte in the first 80 bytes, or a head that
// does not begin with "solid", means binary.
bool LooksBinary(const std::string& bytes) {
  const size_t head = std::min<size_t>(80, bytes.size());
  if (std::memchr(bytes.data(), 0, head)) return true;
  size_t i = 0;
  while (i < head && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
  // Too little left to hold the word, and the loop below would index past the head. Empty input
  // leaves here too, and ReadBinary then refuses it as too short.
  if (head - i < 5) return true;
  for (int k = 0; k < 5; ++k) {
    if (std::tolower(static_cast<unsigned char>(bytes[i + k])) != "solid"[k]) return true;
  }
  return false;
}

// Exactly equal coordinates are one vertex; the repair's weld handles near ones.
struct PointKey {
  // Compared and hashed by their bytes, so equal keys hash alike; Add must turn -0 into +0 first,
  // since their bits differ.
  float x, y, z;
  bool operator==(const PointKey& o) const {
    return std::memcmp(this, &o, sizeof *this) == 0;
  }
};
struct PointKeyHash {
  size_t operator()(const PointKey& k) const {
    uint32_t b[3];
    std::memcpy(b, &k, sizeof b);
    uint64_t h = b[0] * 0x9E3779B97F4A7C15ull;
    h ^= (b[1] + 0x7F4A7C15ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= (b[2] + 0x165667B1ull) * 0x165667B19E3779F9ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

class Indexer {
 public:
  Indexer(TriangleList* mesh, size_t triangles, StlSkips* skips) : mesh_(mesh), skips_(skips) {
    // A closed mesh has about half as many points as triangles: a cube's 12 triangles share 8
    // points, and this reserves 22.
    table_.reserve(triangles / 2 + 16);
    mesh_->points.reserve(triangles / 2 + 16);
    mesh_->faces.reserve(triangles);
  }

  // A triangle with a corner that is not finite is skipped and counted, as the page's own
  // STL reader does: one bad record must not cost the whole file.
  void Add(const float (&v)[9], size_t triangle) {
    // All nine values are tested before any point is stored, so a skipped triangle adds none.
    for (float c : v) {
      if (!std::isfinite(c)) {
        if (skips_->nonFinite++ == 0) skips_->firstNonFinite = triangle;
        return;
      }
    }
    std::array<uint32_t, 3> f;
    for (int k = 0; k < 3; ++k) {
      const float x = v[3 * k], y = v[3 * k + 1], z = v[3 * k + 2];
      // -0 and +0 are the same place.
      PointKey key{x == 0 ? 0.f : x, y == 0 ? 0.f : y, z == 0 ? 0.f : z};
      // The index offered is the one the next new point would get; if the key is already there,
      // emplace keeps the older index.
      auto [it, inserted] = table_.emplace(key, static_cast<uint32_t>(mesh_->points.size()));
      if (inserted) mesh_->points.push_back({key.x, key.y, key.z});
      f[k] = it->second;
    }
    // A triangle with a repeated corner has no surface to keep.
    if (f[0] != f[1] && f[1] != f[2] && f[0] != f[2]) mesh_->faces.push_back(f);
    else ++skips_->degenerate;
  }

 private:
  TriangleList* mesh_;
  StlSkips* skips_;
  std::unordered_map<PointKey, uint32_t, PointKeyHash> table_;
};

bool ReadBinary(const std::string& bytes, TriangleList* mesh, StlSkips* skips, std::string* error) {
  if (bytes.size() < kHeaderSize) {
    *error = "binary STL shorter than its 84-byte head";
    return false;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint32_t count = ReadU32(data + 80);
  // With 12 triangles this is 84 + 600 = 684 bytes. A longer file passes, and its tail is ignored.
  const uint64_t expected = kHeaderSize + kRecordSize * count;
  if (static_cast<uint64_t>(bytes.size()) < expected) {
    *error = "binary STL declares " + std::to_string(count) + " triangles (" +
             std::to_string(expected) + " bytes) but has " + std::to_string(bytes.size()) +
             " bytes";
    return false;
  }
  Indexer indexer(mesh, count, skips);
  const unsigned char* rec = data + kHeaderSize;
  float v[9];
  for (uint32_t t = 0; t < count; ++t, rec += kRecordSize) {
    // Starts after the record's stored normal, which is not read.
    for (int k = 0; k < 9; ++k) v[k] = ReadF32(rec + 12 + 4 * k);
    indexer.Add(v, t);
  }
  return true;
}

// Looks only for the word "vertex" and the three numbers after it; normals and loop keywords are
// passed over. One or two vertices left at the end make no triangle. The division by 250 is only a
// guess for reserving.
bool ReadText(const std::string& bytes, TriangleList* mesh, StlSkips* skips, std::string* error) {
  Indexer indexer(mesh, bytes.size() / 250, skips);
  float v[9];
  int n = 0;
  size_t triangle = 0;
  const char* p = bytes.c_str();  // NUL-terminated, so strtod stops at the end
  const char* end = p + bytes.size();
  while ((p = std::strstr(p, "vertex")) != nullptr && p < end) {
    p += 6;
    for (int k = 0; k < 3; ++k) {
      char* next = nullptr;
      const double d = std::strtod(p, &next);
      // strtod leaves next at p when it finds no number. Words such as "nan" do parse, and Add
      // then skips that triangle.
      if (next == p) {
        *error = "text STL: vertex " + std::to_string(3 * triangle + n) + " lacks a coordinate";
        return false;
      }
      v[3 * n + k] = static_cast<float>(d);
      p = next;
    }
    if (++n == 3) {
      indexer.Add(v, triangle);
      n = 0;
      ++triangle;
    }
  }
  return true;
}

}  // namespace

bool ReadStl(const std::string& bytes, TriangleList* mesh, StlSkips* skips, std::string* error) {
  *mesh = TriangleList();
  *skips = StlSkips();
  const bool ok = LooksBinary(bytes) ? ReadBinary(bytes, mesh, skips, error)
                                     : ReadText(bytes, mesh, skips, error);
  if (!ok) {
    *mesh = TriangleList();
    return false;
  }
  if (mesh->faces.empty()) {
    *error = "STL holds no triangles";
    return false;
  }
  // Triangles with repeated corners have already stored their points, which may serve no face.
  DropUnusedPoints(mesh);
  return true;
}

std::string WriteStlBinary(const TriangleList& mesh) {
  // The zero-filled head also makes LooksBinary take the output for binary when it is read again.
  std::string out(kHeaderSize + kRecordSize * mesh.faces.size(), '\0');
  PutU32(out, 80, static_cast<uint32_t>(mesh.faces.size()));
  size_t at = kHeaderSize;
  for (const auto& f : mesh.faces) {
    const auto& a = mesh.points[f[0]];
    const auto& b = mesh.points[f[1]];
    const auto& c = mesh.points[f[2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero-length normal would divide to NaN, so very short ones are written as they are.
    if (len > 1e-20) {
      for (double& x : n) x /= len;
    }
    for (int k = 0; k < 3; ++k) PutF32(out, at + 4 * k, static_cast<float>(n[k]));
    const std::array<double, 3>* corners[3] = {&a, &b, &c};
    for (int v = 0; v < 3; ++v) {
      for (int k = 0; k < 3; ++k) {
        PutF32(out, at + 12 + 12 * v + 4 * k, static_cast<float>((*corners[v])[k]));
      }
    }
    at += kRecordSize;  // the attribute stays zero
  }
  return out;
}

void DropUnusedPoints(TriangleList* mesh) {
  const uint32_t none = UINT32_MAX;
  // Serves first as a mark of use, then as the new index: if faces use points 0, 2 and 3 of four,
  // it ends as 0, none, 1, 2.
  std::vector<uint32_t> remap(mesh->points.size(), none);
  for (const auto& f : mesh->faces) {
    for (uint32_t v : f) remap[v] = 0;
  }
  uint32_t next = 0;
  for (size_t i = 0; i < remap.size(); ++i) {
    if (remap[i] == none) continue;
    remap[i] = next;
    // Safe in place, as next never runs ahead of i.
    mesh->points[next++] = mesh->points[i];
  }
  // With nothing dropped, each index maps to itself and the faces can stay.
  if (next == mesh->points.size()) return;
  mesh->points.resize(next);
  for (auto& f : mesh->faces) {
    for (uint32_t& v : f) v = remap[v];
  }
}

}  // namespace meshfix
