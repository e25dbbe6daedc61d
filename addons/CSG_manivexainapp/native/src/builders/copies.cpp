#include "builders/copies.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "builders/booleans.h"
#include "builders/threads.h"
#include "pipeline/accessors.h"
#include "pipeline/object_keys.h"
#include "pipeline/placement.h"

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

// The referenced objects that build to something, each with its vid: a failure of the
// union then names the operand whose copies cross themselves.
NamedSolids NamedOperands(VexaPipeline& p, const json& doc, const std::vector<std::string>& refs,
                          const std::string& vid, const VisitSet* visiting) {
  NamedSolids out;
  for (const std::string& r : refs) {
    Manifold s = p.BuildReference(doc, r, vid, visiting);
    if (!s.IsEmpty()) out.solids.push_back(std::move(s)), out.vids.push_back(r);
  }
  return out;
}

// Within tol of each other in every coordinate.
bool SameBox(const kernel::Box& a, const kernel::Box& b, double tol) {
  return std::abs(a.min.x - b.min.x) <= tol && std::abs(a.min.y - b.min.y) <= tol &&
         std::abs(a.min.z - b.min.z) <= tol && std::abs(a.max.x - b.max.x) <= tol &&
         std::abs(a.max.y - b.max.y) <= tol && std::abs(a.max.z - b.max.z) <= tol;
}

// Every operand copied to every placement, all united at once. Placements that repeat
// an earlier one add nothing to the union and are left out.
Manifold UniteCopies(const NamedSolids& named, const std::vector<Placement>& places,
                     const std::string& type, const std::string& vid) {
  const std::vector<Manifold>& operands = named.solids;
  // With every shortcut off (BooleanMode::General) the union gets every copy.
  const bool general = Manifold::GetBooleanMode() == Manifold::BooleanMode::General;
  std::vector<Placement> distinct;
  for (const Placement& pl : places) {
    bool seen = false;
    for (const Placement& d : distinct) seen = seen || d == pl;
    if (!seen || general) distinct.push_back(pl);
  }
  long long triangles = 0;
  for (const Manifold& op : operands) triangles += static_cast<long long>(op.NumTri());
  triangles *= static_cast<long long>(distinct.size());
  if (triangles > kMaxCopyTriangles)
    throw std::runtime_error(type + " " + vid + ": copies of " + std::to_string(triangles) +
                             " triangles exceed the limit of " + std::to_string(kMaxCopyTriangles));
  NamedSolids copies;
  copies.solids.reserve(operands.size() * distinct.size());
  for (size_t k = 0; k < operands.size(); ++k) {
    const kernel::Box box = operands[k].BoundingBox();
    const double size = std::max({1.0, box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    std::vector<std::pair<Manifold, kernel::Box>> kept;
    for (const Placement& pl : distinct) {
      Manifold c = pl.angle != 0 ? operands[k].Rotate(0, 0, pl.angle) : operands[k];
      if (pl.offset.x != 0 || pl.offset.y != 0 || pl.offset.z != 0) c = c.Translate(pl.offset);
      // A copy that lands on an earlier one as a solid, not only as a placement, is left
      // out too; only copies with the same box can be that.
      const kernel::Box cb = c.BoundingBox();
      bool repeats = false;
      if (pl.angle != 0 && !general)
        for (const auto& [earlier, eb] : kept)
          if (SameBox(cb, eb, 1e-9 * size) && c.SameFaces(earlier, 1e-9 * size)) {
            repeats = true;
            break;
          }
      if (repeats) continue;
      kept.emplace_back(c, cb);
      copies.solids.push_back(std::move(c));
      copies.vids.push_back(named.vids[k]);
    }
  }
  return UniteNamed(copies);
}

// Copies of one screw standing on the z axis, each turned about it and raised along it: one
// screw mesh whose thread is the outermost of theirs, instead of a union of nearly
// coincident flanks. False when the copies are anything else.
bool TurnedScrews(VexaPipeline& p, const json& doc, const std::vector<std::string>& refs,
                  const NamedSolids& operands, const std::vector<Placement>& places, Manifold* out) {
  if (operands.solids.empty()) return false;
  for (const std::string& r : refs)
    if (r != refs.front()) return false;
  std::vector<ScrewCopy> copies;
  for (const Placement& pl : places) {
    if (pl.offset.x != 0 || pl.offset.y != 0) return false;
    copies.push_back({pl.angle, pl.offset.z});
  }
  const json& screw = p.LookUpObject(doc, refs.front());
  if (Js(screw, "type", "") != "thread") return false;
  const json& rotate = Jobj(screw, "rotate");
  const json& move = Jobj(screw, "move");
  if (Jd(Jobj(rotate, "x"), 0) != 0 || Jd(Jobj(rotate, "y"), 0) != 0 || Jd(Jobj(move, "x"), 0) != 0 ||
      Jd(Jobj(move, "y"), 0) != 0)
    return false;
  double length = 0;
  const ThreadSize t = ThreadSolidSize(screw, &length);
  Manifold united;
  if (!TurnedScrewCopies(t.diameter, length, t.pitch, p.segments, copies, &united)) return false;
  // Placed and painted as the screw itself is; turns about z and rises commute.
  united = ApplyTransformation(united, screw);
  if (p.wantColors) united = ApplyColorProps(united, screw);
  *out = united;
  return true;
}

Manifold BuildGrid(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                   const VisitSet* visiting, int defaultCount, bool hexagonal) {
  const GridKeys k = ReadGridKeys(obj, defaultCount);
  const std::vector<std::string> refs = ReadReferenceList(obj, "baseObjects");
  if (k.rows < 1 || k.columns < 1 || refs.empty()) return Manifold();
  const NamedSolids operands = NamedOperands(p, doc, refs, vid, visiting);
  CheckCount({k.rows, k.columns, static_cast<long long>(operands.solids.size())},
             Js(obj, "type", ""), vid);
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
  const NamedSolids operands = NamedOperands(p, doc, refs, vid, visiting);
  CheckCount({k.count, static_cast<long long>(operands.solids.size())}, Js(obj, "type", ""), vid);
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
  Manifold screws;
  if (!(Manifold::GetBooleanMode() == Manifold::BooleanMode::General) && TurnedScrews(p, doc, refs, operands, places, &screws)) return screws;
  return UniteCopies(operands, places, Js(obj, "type", ""), vid);
}

}  // namespace vexamanifold
