// Plain value types shared by the solid and outline halves of the kernel.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace kernel {

struct vec2 {
  double x = 0, y = 0;
  vec2() = default;
  vec2(double x_, double y_) : x(x_), y(y_) {}
  vec2 operator+(vec2 o) const { return {x + o.x, y + o.y}; }
  vec2 operator-(vec2 o) const { return {x - o.x, y - o.y}; }
  vec2 operator*(double s) const { return {x * s, y * s}; }
  bool operator==(vec2 o) const { return x == o.x && y == o.y; }
};

struct vec3 {
  double x = 0, y = 0, z = 0;
  vec3() = default;
  vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  vec3 operator+(vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  vec3 operator-(vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  bool operator==(vec3 o) const { return x == o.x && y == o.y && z == o.z; }
};

inline vec3 Cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(vec3 v) { return std::sqrt(Dot(v, v)); }

// Affine map, row-major: p' = M[0..2][0..2] * p + M[.][3].
struct mat3x4 {
  double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// 2D affine map, row-major: p' = M[0..1][0..1] * p + M[.][2].
struct mat2x3 {
  double m[2][3] = {{1, 0, 0}, {0, 1, 0}};
};

struct Box {
  vec3 min{HUGE_VAL, HUGE_VAL, HUGE_VAL};
  vec3 max{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  bool IsEmpty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
  void Union(vec3 p) {
    min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
    max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
  }
  // Closed-interval overlap: boxes that only touch count as overlapping.
  bool Overlaps(const Box& o) const {
    return !IsEmpty() && !o.IsEmpty() && min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y &&
           o.min.y <= max.y && min.z <= o.max.z && o.min.z <= max.z;
  }
};

struct Rect {
  vec2 min{HUGE_VAL, HUGE_VAL};
  vec2 max{-HUGE_VAL, -HUGE_VAL};
  bool IsEmpty() const { return !(min.x <= max.x && min.y <= max.y); }
};

using SimplePolygon = std::vector<vec2>;
using Polygons = std::vector<SimplePolygon>;

// Shoelace area: positive for a counter-clockwise contour, negative for a clockwise one.
inline double SignedArea(const SimplePolygon& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const vec2& u = p[i];
    const vec2& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

// Twice the signed area of the triangle a, b, p: positive when p lies left of a -> b.
inline double Orient(vec2 a, vec2 b, vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

enum class OpType { Add, Subtract, Intersect };

// Construction status; the numbering is part of what the tool prints.
enum class Status {
  NoError = 0,
  NonFiniteVertex = 1,
  NotManifold = 2,
  VertexOutOfBounds = 3,
  PropertiesWrongLength = 4,
  MissingPositionProperties = 5,
  MergeVectorsDifferentLengths = 6,
  MergeIndexOutOfBounds = 7,
  TransformWrongLength = 8,
  RunIndexWrongLength = 9,
  FaceIDWrongLength = 10,
  InvalidConstruction = 11,
  ResultTooLarge = 12,
  InvalidTangents = 13,
  Cancelled = 14,
};

const char* StatusName(Status s);  // "NoError", "NotManifold", ...; "Unknown" otherwise

// Mesh exchange records: positions first, then numProp - 3 extra channels per vertex; in
// floats with 32-bit indices (MeshGL) or in doubles with 64-bit ones (MeshGL64).
template <class Real, class Index>
struct MeshGLOf {
  Index numProp = 3;
  std::vector<Real> vertProperties;
  std::vector<Index> triVerts;
  Real tolerance = 0;  // on construction: vertices closer than this are merged
  size_t NumVert() const { return numProp ? vertProperties.size() / numProp : 0; }
  size_t NumTri() const { return triVerts.size() / 3; }
};
using MeshGL = MeshGLOf<float, uint32_t>;
using MeshGL64 = MeshGLOf<double, uint64_t>;

namespace Quality {
// Segments for a full circle of radius r when a caller asks for fewer than 3.
int GetCircularSegments(double radius);
}  // namespace Quality

// Degree-based sin/cos that are exact at multiples of 90 degrees.
double sind(double deg);
double cosd(double deg);

}  // namespace kernel
