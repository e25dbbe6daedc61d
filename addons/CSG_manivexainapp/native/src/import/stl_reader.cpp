#include "import/stl_reader.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

namespace vexamanifold {

namespace {

constexpr size_t kHeaderSize = 84;
constexpr uint64_t kRecordSize = 50;
// How often a long import looks at the request's time limit.
constexpr uint32_t kTrianglesPerCheck = 1 << 16;
// The mesh tolerance handed over with the mesh. Welding is by grid cell alone: the kernel
// joins vertices within its tolerance when a mesh is open, and two vertices in neighbouring
// cells must stay two, so the kernel gets none.
constexpr float kWeldTolerance = 0;

using WeldTable = std::unordered_map<VertexKey, uint32_t, VertexKeyHash>;

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ReadF32(const uint8_t* p) {
  uint32_t bits = ReadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A double beyond the float range has no float value; it becomes an infinity, which no key
// accepts.
float ToFloat(double d) {
  if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);  // NaN stays NaN
}

// Scaled and rounded half away from zero; false when it does not fit 32 bits (NaN included).
bool KeyComponent(float v, int32_t* out) {
  const double scaled = std::round(static_cast<double>(v) * 100000.0);
  if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) return false;
  *out = static_cast<int32_t>(scaled);
  return true;
}

// Appends the index of the vertex with this key; a new key takes the position given.
void Weld(const VertexKey& key, float x, float y, float z, WeldTable& table,
          kernel::MeshGL& mesh) {
  const uint32_t next = static_cast<uint32_t>(mesh.vertProperties.size() / 3);
  auto [it, inserted] = table.emplace(key, next);
  if (inserted) {
    mesh.vertProperties.push_back(x);
    mesh.vertProperties.push_back(y);
    mesh.vertProperties.push_back(z);
  }
  mesh.triVerts.push_back(it->second);
}

void LogUnusableVertex(float x, float y, float z, size_t triangle) {
  std::printf(
      "[Manivexa STL] REJECTED: vertex (%.9g, %.9g, %.9g) of triangle %zu is not finite or "
      "beyond +-%.5f\n",
      x, y, z, triangle, kMaxStlCoordinate);
}

// Empty meshes never reach the kernel: nothing to validate, and the result is simply empty.
kernel::Manifold Construct(const kernel::MeshGL& mesh, kernel::Status* status) {
  if (mesh.triVerts.empty()) {
    *status = kernel::Status::NoError;
    return kernel::Manifold();
  }
  kernel::Manifold solid(mesh);
  *status = solid.GetStatus();
  return solid;
}

kernel::Manifold ReadBinary(const uint8_t* data, size_t size) {
  const uint32_t triCount = ReadU32(data + 80);
  // 64-bit on every platform: with a 32-bit size_t the product could wrap and pass.
  const uint64_t expected = kHeaderSize + kRecordSize * triCount;
  if (static_cast<uint64_t>(size) < expected) {
    std::printf("[Manivexa STL] REJECTED: binary size mismatch (%zu < %" PRIu64
                " expected for %u tris)\n",
                size, expected, triCount);
    return kernel::Manifold();
  }

  kernel::MeshGL mesh;
  mesh.numProp = 3;
  mesh.tolerance = kWeldTolerance;
  WeldTable table;
  table.reserve(size_t(3) * triCount);
  mesh.vertProperties.reserve(size_t(9) * triCount);
  mesh.triVerts.reserve(size_t(3) * triCount);

  const uint8_t* rec = data + kHeaderSize;
  for (uint32_t t = 0; t < triCount; ++t, rec += kRecordSize) {
    if (t % kTrianglesPerCheck == 0) kernel::CheckTimeLimit("STL import");
    for (int v = 0; v < 3; ++v) {
      const uint8_t* p = rec + 12 + 12 * v;  // after the normal
      const float x = ReadF32(p), y = ReadF32(p + 4), z = ReadF32(p + 8);
      VertexKey key;
      if (!MakeVertexKey(x, y, z, &key)) {
        LogUnusableVertex(x, y, z, t);
        return kernel::Manifold();
      }
      Weld(key, x, y, z, table, mesh);
    }
  }

  kernel::CheckTimeLimit("STL import");
  kernel::Status status;
  kernel::Manifold solid = Construct(mesh, &status);
  const size_t numVert = mesh.vertProperties.size() / 3;
  if (status == kernel::Status::NoError) {
    std::printf("[Manivexa STL] OK: %u tris -> %zu verts (dedup) -> manifold\n", triCount,
                numVert);
  } else {
    std::printf(
        "[Manivexa STL] FAILED: Manifold status=%d (%s), numVert=%zu, numTri=%u, size=%zu "
        "bytes, triCount=%u\n",
        static_cast<int>(status), kernel::StatusName(status), numVert,
        static_cast<unsigned>(mesh.triVerts.size() / 3), size, triCount);
  }
  return solid;
}

kernel::Manifold ReadAscii(const uint8_t* data, size_t size) {
  kernel::MeshGL mesh;
  mesh.numProp = 3;
  mesh.tolerance = kWeldTolerance;
  WeldTable table;
  mesh.vertProperties.reserve(3 * (size / 30));
  mesh.triVerts.reserve(size / 60);

  const char* text = reinterpret_cast<const char*>(data);
  const char* end = text + size;
  std::string numbers;  // a NUL-terminated copy, so the scan never runs past the line
  size_t accepted = 0;
  // Vertices are welded three at a time, so one or two left over at the end make neither
  // a triangle nor a vertex.
  struct Pending {
    VertexKey key;
    float x, y, z;
  } pending[3];
  for (const char* line = text; line < end;) {
    const char* eol = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
    if (!eol) eol = end;
    const char* p = line;
    while (p < eol && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    line = eol + 1;
    const size_t len = size_t(eol - p);
    if (len < 7 || std::memcmp(p, "vertex", 6) != 0) continue;
    numbers.assign(p + 7, eol);
    double x, y, z;
    if (std::sscanf(numbers.c_str(), "%lf %lf %lf", &x, &y, &z) != 3) continue;
    Pending& v = pending[accepted % 3];
    v.x = ToFloat(x);
    v.y = ToFloat(y);
    v.z = ToFloat(z);
    if (!MakeVertexKey(v.x, v.y, v.z, &v.key)) {
      LogUnusableVertex(v.x, v.y, v.z, accepted / 3);
      return kernel::Manifold();
    }
    if (++accepted % 3 == 0)
      for (const Pending& q : pending) Weld(q.key, q.x, q.y, q.z, table, mesh);
    if (accepted % (3 * kTrianglesPerCheck) == 0) kernel::CheckTimeLimit("STL import");
  }

  kernel::CheckTimeLimit("STL import");
  kernel::Status status;
  kernel::Manifold solid = Construct(mesh, &status);
  const size_t numVert = mesh.vertProperties.size() / 3;
  const unsigned numTri = static_cast<unsigned>(mesh.triVerts.size() / 3);
  if (status == kernel::Status::NoError) {
    std::printf("[Manivexa STL] OK (ASCII): %u tris, %zu verts (dedup) -> manifold\n", numTri,
                numVert);
  } else {
    std::printf(
        "[Manivexa STL] FAILED (ASCII): Manifold status=%d (%s), numVert=%zu, numTri=%u, "
        "size=%zu bytes\n",
        static_cast<int>(status), kernel::StatusName(status), numVert, numTri, size);
  }
  return solid;
}

}  // namespace

size_t VertexKeyHash::operator()(const VertexKey& k) const {
  const int64_t h = (int64_t(k.x) * 73856093) ^ (int64_t(k.y) * 19349663) ^
                    (int64_t(k.z) * 83492791);
  return static_cast<size_t>(h);
}

bool MakeVertexKey(float x, float y, float z, VertexKey* key) {
  VertexKey k;
  if (!KeyComponent(x, &k.x) || !KeyComponent(y, &k.y) || !KeyComponent(z, &k.z)) return false;
  *key = k;
  return true;
}

kernel::Manifold StlBufferToManifold(const uint8_t* data, size_t size, int /*unused*/) {
  if (!data || size < kHeaderSize) {
    std::printf("[Manivexa STL] REJECTED: buffer too small (%zu bytes)\n", data ? size : 0);
    return kernel::Manifold();
  }
  if (std::memcmp(data, "solid", 5) == 0) return ReadAscii(data, size);
  return ReadBinary(data, size);
}

kernel::Manifold StlBufferToManifold(const std::vector<uint8_t>& bytes, int unused) {
  return StlBufferToManifold(bytes.data(), bytes.size(), unused);
}

}  // namespace vexamanifold
