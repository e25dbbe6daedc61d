#include "builders/copies.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "builders/booleans.h"
#include "pipeline/object_keys.h"

namespace vexamanifold {

using kernel::Manifold;
using VisitSet = VexaPipeline::VisitSet;

namespace {

// One copy: turned about z by `angle` degrees, then moved by `offset`.
struct Placement {
  double angle = 0;
  kernel::vec3 offset;
  bool operator==(const Placement& o) const { return angle == o.angle && offset == o.offset; }
};

// The product of the factors is taken with an overflow check, so huge rows, columns and
// operand counts cannot wrap around into a small number.
void CheckCount(std::initializer_list<long long> factors, const std::string& type,
                const std::string& vid) {
  long long copies = 1;
  bool overflow = false;
  for (long long f : factors) {
    if (f <= 0) return;
    if (!overflow && __builtin_mul_overflow(copies, f, &copies)) overflow = true;
  }
  if (overflow || copies > kMaxCopies3D) {
    const std::string count = overflow ? "more than 2^63" : std::to_string(copies);
    throw std::runtime_error(type + " " + vid + ": " + count + " copies exceed the limit of " +
                             std::to_string(kMaxCopies3D));
  }
}

// Every operand copied to every placement, all united at once. Placements that repeat
// an earlier one add nothing to the union and are left out.
Manifold UniteCopies(const std::vector<Manifold>& operands, const std::vector<Placement>& places,
                     const std::string& type, const std::string& vid) {
  std::vector<Placement> distinct;
  for (const Placement& pl : places) {
    bool seen = false;
    for (const Placement& d : distinct) seen = seen || d == pl;
    if (!seen) distinct.push_back(pl);
  }
  long long triangles = 0;
  for (const Manifold& op : operands) triangles += static_cast<long long>(op.NumTri());
  triangles *= static_cast<long long>(distinct.size());
  if (triangles > kMaxCopyTriangles)
    throw std::runtime_error(type + " " + vid + ": copies of " + std::to_string(triangles) +
                             " triangles exceed the limit of " + std::to_string(kMaxCopyTriangles));
  std::vector<Manifold> copies;
  copies.reserve(operands.size() * distinct.size());
  for (const Manifold& op : operands)
    for (const Placement& pl : distinct) {
      Manifold c = pl.angle != 0 ? op.Rotate(0, 0, pl.angle) : op;
      if (pl.offset.x != 0 || pl.offset.y != 0 || pl.offset.z != 0) c = c.Translate(pl.offset);
      copies.push_back(std::move(c));
    }
  return UniteSolids(copies);
}

Manifold BuildGrid(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                   const VisitSet* visiting, int defaultCount, bool hexagonal) {
  const GridKeys k = ReadGridKeys(obj, defaultCount);
  const std::vector<std::string> refs = ReadReferenceList(obj, "baseObjects");
  if (k.rows < 1 || k.columns < 1 || refs.empty()) return Manifold();
  const std::vector<Manifold> operands = BuildOperands(p, doc, refs, vid, visiting);
  CheckCount({k.rows, k.columns, static_cast<long long>(operands.size())}, Js(obj, "type", ""),
             vid);
  std::vector<Placement> places;
  for (int r = 0; r < k.rows; ++r)
    for (int c = 0; c < k.columns; ++c) {
      const double shift = hexagonal && (r % 2 == 1) ? k.dx / 2 : 0;
      places.push_back({0, {c * k.dx + shift, r * k.dy, 0}});
    }
  return UniteCopies(operands, places, Js(obj, "type", ""), vid);
}

}  // namespace

Manifold BuildRectangularGrid(VexaPipeline& p, const json& doc, const json& obj,
                              const std::string& vid, const VisitSet* visiting) {
  return BuildGrid(p, doc, obj, vid, visiting, 3, false);
}

Manifold BuildHexagonalGrid(VexaPipeline& p, const json& doc, const json& obj,
                            const std::string& vid, const VisitSet* visiting) {
  return BuildGrid(p, doc, obj, vid, visiting, 4, true);
}

Manifold BuildRadialArray(VexaPipeline& p, const json& doc, const json& obj,
                          const std::string& vid, const VisitSet* visiting) {
  const RadialArrayKeys k = ReadRadialArrayKeys(obj);
  const std::vector<std::string> refs = ReadReferenceList(obj, "baseObjects");
  if (refs.empty()) return Manifold();
  const std::vector<Manifold> operands = BuildOperands(p, doc, refs, vid, visiting);
  CheckCount({k.count, static_cast<long long>(operands.size())}, Js(obj, "type", ""), vid);
  // n - 1 steps, so the copies run from 0 to the full angle inclusive.
  const double step = k.count >= 2 ? k.angle / (k.count - 1) : 0;
  const double rise = k.count >= 2 ? k.height / (k.count - 1) : 0;
  std::vector<Placement> places;
  for (int i = 0; i < k.count; ++i) {
    // Turns are compared modulo a full turn, so a copy that lands on the first is one copy.
    double a = std::fmod(i * step, 360.0);
    if (a < 0) a += 360.0;
    places.push_back({a, {k.radius * kernel::cosd(a), k.radius * kernel::sind(a), i * rise}});
  }
  return UniteCopies(operands, places, Js(obj, "type", ""), vid);
}

}  // namespace vexamanifold
