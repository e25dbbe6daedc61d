/*
 * Turns the tool's JSON reply back into vertex and index arrays and works out the figures the
 * tests compare. DecodeMeshReply unpacks the two base64 buffers and checks their lengths, and the
 * measures then walk the triangles it stored. Most of them use the indices to address props with
 * no range check, so IndicesValid has to hold before they are called. The closedness checks share
 * one edge count and differ in how a corner gets its identity, by float position or by the reply's
 * own index, and in how often an edge may be used.
 */
#include "mesh_reply.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "kernel/float_mesh.h"

namespace clitest {

// Gathers six bits per character and gives out a byte whenever eight or more are waiting. For
// "TWFu", T is 19 and W is 22, so acc is 19 * 64 + 22 = 1238 with 12 bits; shifting off the 4
// spare bits leaves 77, the letter M. Empty text gives an empty result.
std::vector<uint8_t> Base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) throw std::runtime_error("base64 length not a multiple of 4");
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // The subtraction cannot wrap: inside the loop the text is not empty, and its length is a
      // multiple of 4.
      if (i < text.size() - 2) throw std::runtime_error("base64 padding inside the text");
      break;
    }
    const int v = value(c);
    if (v < 0) throw std::runtime_error("character outside the base64 alphabet");
    // Bits already given out are not cleared. They move up and out of the unsigned accumulator,
    // and the cast to uint8_t below drops those still above the byte.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

namespace {

// Put together byte by byte, so the result does not depend on the byte order or alignment rules of
// the host.
uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

DecodedMesh DecodeMeshReply(const nlohmann::json& reply) {
  DecodedMesh m;
  m.numProp = reply.at("numProp").get<uint32_t>();
  m.flipWinding = reply.at("flipWinding").get<bool>();
  const auto vp = Base64Decode(reply.at("vp").get<std::string>());
  const auto tv = Base64Decode(reply.at("tv").get<std::string>());
  m.vpBytes = vp.size();
  m.tvBytes = tv.size();
  // A float takes 4 bytes and a triangle three 4-byte indices. The loops below read four bytes at
  // each step and would run past the end of a buffer cut short.
  if (vp.size() % 4 || tv.size() % 12) throw std::runtime_error("buffer length not whole");
  for (size_t i = 0; i < vp.size(); i += 4) {
    const uint32_t bits = ReadLE32(&vp[i]);
    float f;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&f, &bits, 4);
    m.props.push_back(f);
  }
  for (size_t i = 0; i < tv.size(); i += 4) m.indices.push_back(ReadLE32(&tv[i]));
  // NumTri comes from the length of tv, so this compares the buffer with the count the reply
  // states.
  if (m.NumTri() != reply.at("numTri").get<size_t>())
    throw std::runtime_error("numTri does not match tv");
  return m;
}

// A mesh without vertices keeps the starting values, so Min is then plus infinity and Max minus
// infinity.
std::array<double, 3> DecodedMesh::Min() const {
  std::array<double, 3> r{std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity()};
  for (size_t v = 0; v < NumVert(); ++v)
    for (int a = 0; a < 3; ++a) r[a] = std::min(r[a], double(props[v * numProp + a]));
  return r;
}

std::array<double, 3> DecodedMesh::Max() const {
  std::array<double, 3> r{-std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
  for (size_t v = 0; v < NumVert(); ++v)
    for (int a = 0; a < 3; ++a) r[a] = std::max(r[a], double(props[v * numProp + a]));
  return r;
}

// Adds up a · (b × c), six times the signed volume of the tetrahedron between each triangle and
// the origin. Over a closed surface the parts outside the solid cancel, wherever the origin lies.
// The products are formed in double because large terms cancel each other.
double DecodedMesh::Volume() const {
  double sum = 0;
  for (size_t t = 0; t < NumTri(); ++t) {
    const float* a = &props[indices[3 * t] * numProp];
    const float* b = &props[indices[3 * t + 1] * numProp];
    const float* c = &props[indices[3 * t + 2] * numProp];
    sum += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
           double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
           double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
  }
  return (flipWinding ? -sum : sum) / 6.0;
}

double DecodedMesh::Area() const {
  double sum = 0;
  for (size_t t = 0; t < NumTri(); ++t) {
    const float* a = &props[indices[3 * t] * numProp];
    const float* b = &props[indices[3 * t + 1] * numProp];
    const float* c = &props[indices[3 * t + 2] * numProp];
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double w[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    sum += std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]) / 2;
  }
  return sum;
}

// With numProp 0 there are no vertices, so any index is invalid; an empty index list passes.
bool DecodedMesh::IndicesValid() const {
  for (uint32_t i : indices)
    if (i >= NumVert()) return false;
  return true;
}

namespace {

// Every undirected edge used as often in one direction as in the other (once each, or twice
// each where two parts touch along it; with `once`, once each only), and no triangle whose
// corners are not three vertices: closed and consistently oriented. A triangle collapsed to
// an edge or a point is a fault, not something to skip (a slicer drops it and sees a hole).
bool ClosedOver(const std::vector<uint64_t>& corner, size_t numTri, bool once = false) {
  // The key holds the smaller id first, and the value counts uses from smaller to larger and from
  // larger to smaller. Triangles (0,1,2) and (1,0,3) share edge 0-1: the first runs it upwards and
  // the second downwards, giving 1 and 1. Two triangles facing opposite ways would give 2 and 0.
  std::map<std::pair<uint64_t, uint64_t>, std::pair<int, int>> uses;
  for (size_t t = 0; t < numTri; ++t) {
    const uint64_t v[3] = {corner[3 * t], corner[3 * t + 1], corner[3 * t + 2]};
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) return false;
    for (int e = 0; e < 3; ++e) {
      const uint64_t a = v[e], b = v[(e + 1) % 3];
      auto& u = uses[{std::min(a, b), std::max(a, b)}];
      ++(a < b ? u.first : u.second);
    }
  }
  for (const auto& [edge, u] : uses)
    if (u.first != u.second || (once && u.first != 1)) return false;
  // A mesh without triangles has no edge out of balance, yet it does not count as closed.
  return !uses.empty();
}

// The corners of `m` joined by float position, as an STL reader joins them (0 and -0 as one).
std::vector<uint64_t> CornersByPosition(const DecodedMesh& m) {
  const auto& indices = m.indices;
  const auto& props = m.props;
  const uint32_t numProp = m.numProp;
  std::map<std::array<float, 3>, uint64_t> ids;
  std::vector<uint64_t> corner;
  corner.reserve(indices.size());
  for (uint32_t i : indices) {
    // Only the first three properties take part, so vertices split by colour at one position
    // become one corner.
    const float* p = &props[size_t(i) * numProp];
    // A new position gets the number of positions seen so far as its id; for a known one emplace
    // changes nothing and returns the entry with its old id.
    corner.push_back(ids.emplace(std::array<float, 3>{p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f}, ids.size())
                         .first->second);
  }
  return corner;
}

}  // namespace

bool DecodedMesh::IsClosed() const { return ClosedOver(CornersByPosition(*this), NumTri()); }

bool DecodedMesh::IsPairedByPosition() const { return ClosedOver(CornersByPosition(*this), NumTri(), true); }

bool DecodedMesh::IsUncrossedByPosition() const {
  kernel::MeshGL mesh;
  mesh.numProp = numProp;
  mesh.vertProperties = props;
  mesh.triVerts = indices;
  return kernel::CrossingsByFloatPosition(mesh).None();
}

bool DecodedMesh::IsClosedByIndex() const {
  return ClosedOver(std::vector<uint64_t>(indices.begin(), indices.end()), NumTri());
}

}  // namespace clitest
