#include "import/stl_reader.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "kernel/shell_split.h"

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

// Prints one diagnostic line after "[Manivexa STL] "; a line that refuses the mesh is also
// handed to the caller, without the prefix, as the reason.
void Say(std::string* refusal, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::printf("[Manivexa STL] %s\n", text);
  if (refusal) *refusal = text;
}

void LogUnusableVertex(float x, float y, float z, size_t triangle, std::string* refusal) {
  Say(refusal, "REJECTED: vertex (%.9g, %.9g, %.9g) of triangle %zu is not finite or beyond +-%.5f", x, y,
      z, triangle, kMaxStlCoordinate);
}

// What became of the welded mesh.
struct Made {
  kernel::Manifold solid;
  kernel::Status status = kernel::Status::NoError;
  size_t shells = 0;      // closed shells united, when it had to be split
  size_t splitEdges = 0;  // edges of more than two faces it was split at
  size_t foldedPairs = 0; // pairs of faces on the same corners, facing apart, dropped
  std::string unionFailure;
};

// Empty meshes never reach the kernel: nothing to validate, and the result is simply empty.
// A mesh whose shells touch, overlap or repeat after the weld has edges of four faces: it
// is split into its closed shells there, and they count as the region they enclose.
Made Construct(const kernel::MeshGL& mesh) {
  Made made;
  if (mesh.triVerts.empty()) return made;
  made.solid = kernel::Manifold(mesh);
  made.status = made.solid.GetStatus();
  if (made.status != kernel::Status::NotManifold) return made;
  kernel::ShellSplit split = kernel::SplitIntoShells(mesh);
  if (split.status != kernel::Status::NoError || split.shells.empty()) return made;
  made.shells = split.shells.size();
  made.splitEdges = split.splitEdges;
  made.foldedPairs = split.foldedPairs;
  try {
    made.solid = kernel::UniteShells(split.shells);
    made.status = kernel::Status::NoError;
  } catch (const kernel::TimeLimitError&) {
    throw;
  } catch (const kernel::KernelError& e) {
    made.solid = kernel::Manifold(nullptr, kernel::Status::InvalidConstruction);
    made.status = kernel::Status::InvalidConstruction;
    made.unionFailure = e.what();
  }
  return made;
}

// What it took to make a solid of a mesh that was not closed as it stood: "N shells (split
// at M edges of more than two faces, K pairs of opposite faces dropped), united -> "; ""
// for a mesh that was.
std::string SplitWords(const Made& made) {
  if (made.shells == 0 || made.status != kernel::Status::NoError) return "";
  std::string how;
  if (made.splitEdges) how = "split at " + std::to_string(made.splitEdges) + " edges of more than two faces";
  if (made.foldedPairs)
    how += (how.empty() ? "" : ", ") + std::to_string(made.foldedPairs) + " pairs of opposite faces dropped";
  return std::to_string(made.shells) + (made.shells == 1 ? " shell (" : " shells (") + how + "), united -> ";
}

// ", its N shells could not be united: why" when that failed, else "".
std::string UnionFailureWords(const Made& made) {
  if (made.unionFailure.empty()) return "";
  return ", its " + std::to_string(made.shells) + " shells could not be united: " + made.unionFailure;
}

kernel::Manifold ReadBinary(const uint8_t* data, size_t size, std::string* refusal) {
  const uint32_t triCount = ReadU32(data + 80);
  // 64-bit on every platform: with a 32-bit size_t the product could wrap and pass.
  const uint64_t expected = kHeaderSize + kRecordSize * triCount;
  if (static_cast<uint64_t>(size) < expected) {
    Say(refusal, "REJECTED: binary size mismatch (%zu < %" PRIu64 " expected for %u tris)", size, expected,
        triCount);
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
        LogUnusableVertex(x, y, z, t, refusal);
        return kernel::Manifold();
      }
      Weld(key, x, y, z, table, mesh);
    }
  }

  kernel::CheckTimeLimit("STL import");
  const Made made = Construct(mesh);
  const size_t numVert = mesh.vertProperties.size() / 3;
  if (made.status == kernel::Status::NoError) {
    Say(nullptr, "OK: %u tris -> %zu verts (dedup) -> %smanifold", triCount, numVert, SplitWords(made).c_str());
  } else {
    Say(refusal, "FAILED: Manifold status=%d (%s), numVert=%zu, numTri=%u, size=%zu bytes, triCount=%u%s",
        static_cast<int>(made.status), kernel::StatusName(made.status), numVert,
        static_cast<unsigned>(mesh.triVerts.size() / 3), size, triCount, UnionFailureWords(made).c_str());
  }
  return made.solid;
}

kernel::Manifold ReadAscii(const uint8_t* data, size_t size, std::string* refusal) {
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
      LogUnusableVertex(v.x, v.y, v.z, accepted / 3, refusal);
      return kernel::Manifold();
    }
    if (++accepted % 3 == 0)
      for (const Pending& q : pending) Weld(q.key, q.x, q.y, q.z, table, mesh);
    if (accepted % (3 * kTrianglesPerCheck) == 0) kernel::CheckTimeLimit("STL import");
  }

  kernel::CheckTimeLimit("STL import");
  const Made made = Construct(mesh);
  const size_t numVert = mesh.vertProperties.size() / 3;
  const unsigned numTri = static_cast<unsigned>(mesh.triVerts.size() / 3);
  if (made.status == kernel::Status::NoError) {
    Say(nullptr, "OK (ASCII): %u tris, %zu verts (dedup) -> %smanifold", numTri, numVert, SplitWords(made).c_str());
  } else {
    Say(refusal, "FAILED (ASCII): Manifold status=%d (%s), numVert=%zu, numTri=%u, size=%zu bytes%s",
        static_cast<int>(made.status), kernel::StatusName(made.status), numVert, numTri, size,
        UnionFailureWords(made).c_str());
  }
  return made.solid;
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

kernel::Manifold StlBufferToManifold(const uint8_t* data, size_t size, int /*unused*/, std::string* refusal) {
  if (refusal) refusal->clear();
  if (!data || size < kHeaderSize) {
    Say(refusal, "REJECTED: buffer too small (%zu bytes)", data ? size : 0);
    return kernel::Manifold();
  }
  if (std::memcmp(data, "solid", 5) == 0) return ReadAscii(data, size, refusal);
  return ReadBinary(data, size, refusal);
}

kernel::Manifold StlBufferToManifold(const std::vector<uint8_t>& bytes, int unused, std::string* refusal) {
  return StlBufferToManifold(bytes.data(), bytes.size(), unused, refusal);
}

}  // namespace vexamanifold
