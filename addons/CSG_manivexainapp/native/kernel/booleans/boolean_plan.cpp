// The order of work of the booleans: fast paths for empty and disjoint operands, placed
// copies that coincide united once, groups of overlapping boxes, the balanced tree, the
// 2.5D path before the 3D path, and the retries that move an operand. No CGAL here: one
// boolean's corefinement is kernel/booleans/corefine.cpp.
//
// The general path: every operand resolved into clean pieces (Resolve), the pieces united
// or cut in a balanced tree (Tree), each step one corefinement with its retries
// (TwoOperands). Every other way a boolean can take, each with its predicate:
//  1. Apart boxes (Step, Union, UniteGroups, BatchCombine): the operands' bounding boxes do
//     not overlap, so a union puts them side by side, a difference is the base, an
//     intersection is empty, and a subtract's cutters whose box misses the base are dropped.
//     In a union an operand whose box meets no other is put beside the rest unchecked, and
//     of the rest those pairwise apart form groups, concatenated without a boolean; only
//     groups go through the tree.
//  2. Copies held (Combine; src/builders/booleans.cpp): every placed copy that one operand
//     is made of is a copy the other holds (one mesh on both sides among them), so the
//     operand lies inside the other: less the other it is nothing, met with it it is itself.
//  3. Coincident copies (Union): a placed copy equal to an earlier one (same base, same map
//     within 1e-9, FirstEqual) adds nothing; a piece that holds every distinct copy is the
//     union, and of pieces that share copies (EachCopyOnce) one whose copies are all held
//     elsewhere goes and the others give only their new copies.
//  4. The 2.5D path (SlabPath, kernel/slabs/slab_boolean.h; from Combine, BatchCombine and
//     UniteGroups on the operands as given, from Step on resolved ones): solids of vertical
//     walls and horizontal caps, read once per mesh as outlines between heights, are united
//     or cut with Clipper slab by slab and the slabs meshed again: prisms of one range or
//     several (pockets, steps, stacked and overlapping prisms) with the faces' looks worked
//     out per operand, and two solids of slabs at any heights whose faces all look alike
//     (blocks, a sponge of boxes); two resolved solids of any shape that meet only on planes
//     across one axis have their touching caps trimmed against each other instead; and an
//     operand that remembers walls set into prism holes (a threaded plate) has the boolean
//     run on the solids without their holes and the walls set in again
//     (kernel/walls/walled_boolean.h). Where any two prisms of a union meet and all faces
//     look alike, the prisms are united first (PrismsUnitedFirst). It declines in one
//     place, and the general path takes the rest.
// Above the kernel, in src/builders:
//  5. Screw-ring slabs (copies.cpp, TurnedScrews): copies of one screw on the z axis, each
//     turned about it and raised along it, are one screw mesh per slab of heights.
//  6. Repeated copies (copies.cpp, UniteCopies): a copy placed as an earlier one, or turned
//     onto an earlier one's faces, is left out.
//  7. Walls set into holes (threads.cpp, CutThreadedHoles): a plate's threaded holes are
//     walls set into prism holes instead of cuts by booleans (kernel/hole_walls.h).
// Manifold::SetBooleanMode(General) (or MANIVEXA_GENERAL_BOOLEANS=1) turns all of them off; only
// empty operands still skip the corefinement, as there is nothing to corefine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "booleans/boolean_stages.h"
#include "kernel/float_mesh.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "mesh_checks/mesh_topology.h"
#include "booleans/placements.h"
#include "slabs/prism_outline.h"
#include "slabs/slab_boolean.h"

namespace kernel {

namespace {

Manifold::BooleanMode& Mode() {
  static Manifold::BooleanMode mode = [] {
    const char* e = std::getenv("MANIVEXA_GENERAL_BOOLEANS");
    if (!e || !*e || std::string(e) == "0") return Manifold::BooleanMode::Planned;
    if (std::string(e) == "exact") return Manifold::BooleanMode::Exact;
    return std::string(e) == "prisms" ? Manifold::BooleanMode::NoPrisms : Manifold::BooleanMode::General;
  }();
  return mode;
}

bool GeneralOnly() { return Mode() == Manifold::BooleanMode::General; }

// How far a retry moves the second operand: far below any printable feature, and a few
// float steps at the operands' coordinates, so that the faces it parts stay apart in the
// float reply. The last try moves further.
constexpr double kNudge = 1e-9, kNudgeSteps = 4;
constexpr double kLastNudge = 1e-6, kLastNudgeSteps = 32;

uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

// The sizes and the box of the doubles, bit for bit.
uint64_t Fingerprint(const MeshData& d) {
  Box box;
  for (const vec3& v : d.verts) box.Union(v);
  uint64_t h = Mix(d.verts.size(), d.tris.size());
  for (double x : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z}) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    h = Mix(h, bits);
  }
  return h;
}

// The direction of the retry `attempt` for this pair of operands: every pair and every try
// has its own, so copies that a lower level of a pattern made touch by moving one operand
// are not moved into the same contact again at the next level.
vec3 NudgeDirection(const MeshData& a, const MeshData& b, int attempt) {
  const uint64_t h = Mix(Mix(Fingerprint(a), Fingerprint(b)), static_cast<uint64_t>(attempt));
  // A point on the unit sphere from two uniform numbers; kept away from the axes, along
  // which the faces of everyday solids lie.
  const double u = static_cast<double>(h >> 11) * 0x1.0p-53, w = static_cast<double>(Mix(h, 1) >> 11) * 0x1.0p-53;
  const double z = 0.2 + 0.6 * u, phi = 2 * M_PI * (0.05 + 0.2 * w + 0.25 * (attempt % 4));
  const double r = std::sqrt(1 - z * z);
  const double sign = attempt % 2 ? -1.0 : 1.0;
  double far = 0;
  for (const MeshData* d : {&a, &b})
    for (const vec3& v : d->verts) far = std::max({far, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  const double size = attempt < 2 ? std::max(kNudge, kNudgeSteps * FloatStep(far))
                                  : std::max(kLastNudge, kLastNudgeSteps * FloatStep(far));
  return vec3{r * std::cos(phi), r * std::sin(phi), sign * z} * size;
}

// One corefinement of two checked operands, tried in turn until one gives the result: the
// inexact path, the exact one, then the exact one with the nudges of manifold.h. Parts of
// one operand that meet in a point touch themselves, which CGAL can take for a crossing:
// those tries move them apart. Solids that touch only along an edge have no manifold union,
// and touching faces can look like a crossing too: moving the second operand makes them
// overlap or part. The first failure is the one reported.
Manifold TwoOperands(const MeshData& a, const MeshData& b, OpType op) {
  // `nudge` -1 leaves the second operand where it is; `separate` applies only where parts
  // meet in a point, which is found once the exact path is reached.
  struct Try {
    bool exact;
    int nudge;
    bool separate;
  };
  static constexpr Try kTries[] = {{false, -1, false}, {true, -1, false}, {true, -1, true},
                                   {true, 0, true},    {true, 1, true},   {true, 2, true}};
  int pinched = -1;
  std::string failure, declined;
  MeshData crossing;  // the first exact result whose rounding crosses itself
  // A cut whose faces lie on the base's but for rounding would leave sheets on the inexact
  // path, and a union whose operands face each other so would keep both as walls inside.
  // Faces of a union that face the same way are left to it: copies of a pattern often meet
  // so, and they merge but for a step of a hair.
  const bool exactFirst = Mode() == Manifold::BooleanMode::Exact || NearlyCoplanar(a, b, op == OpType::Add);
  // Operands taken as the exact solids their doubles round (Corefine) had no result at all
  // before: the first exact one is kept, crossing once rounded or not, as the next one will
  // take its exact solid again.
  bool asExact = false;
  try {
    for (const MeshData* d : {&a, &b}) asExact = asExact || (HasExactForm(*d) && CheckOperand(*d) == Verdict::Crossing);
  } catch (const KernelError&) {
  }
  for (const Try& t : kTries) {
    if (!t.exact && (exactFirst || asExact)) continue;
    if (t.exact && pinched < 0) pinched = MeetsInAPoint(a) || MeetsInAPoint(b);
    if (t.separate && t.nudge < 0 && !pinched) continue;
    CheckTimeLimit(OpName(op));
    const vec3 shift = t.nudge < 0 ? vec3{0, 0, 0} : NudgeDirection(a, b, t.nudge);
    try {
      Corefined r = Corefine(a, b, op, t.exact, shift, t.separate && pinched);
      if (r.kind == Corefined::Done) return MakeManifold(std::move(r.mesh));
      if (!t.exact) continue;
      if (r.kind == Corefined::Failed) {
        if (failure.empty()) failure = r.reason;
        // A crossing that no separation can reach stays whatever the move; a moved operand
        // that rounding made cross itself may not on the next move.
        if (!pinched && t.nudge < 0) break;
      } else {
        if (declined.empty()) declined = r.reason;
        if (crossing.tris.empty() && !r.mesh.tris.empty()) crossing = std::move(r.mesh);
        if (asExact && !crossing.tris.empty()) break;
      }
    } catch (const TimeLimitError&) {
      throw;
    } catch (const std::bad_alloc&) {
      // A try of the same size would run out again.
      throw KernelError(std::string(OpName(op)) + " needs more memory than there is");
    } catch (const KernelError& e) {
      // Operands that cannot be built as meshes fail every try alike.
      if (!t.exact) throw;
      if (failure.empty()) failure = e.what();
    } catch (const std::exception& e) {
      if (failure.empty()) failure = std::string(OpName(op)) + " failed: " + e.what();
    }
  }
  // The solid exists and its doubles are off by rounding only: it is the answer, marked as
  // crossing, so a later boolean that takes it as an operand resolves or refuses it.
  if (!crossing.tris.empty()) return MakeManifold(std::move(crossing));
  if (!failure.empty()) throw KernelError(failure);
  if (!declined.empty()) throw KernelError(std::string(OpName(op)) + ": " + declined);
  throw KernelError(std::string(OpName(op)) + " has no manifold result (solids touch along an edge)");
}

// A result of this layer taken as an operand again (a step of a tree): only doubles that
// rounding left crossing are mended. Operands from outside are resolved before the tree.
Manifold Mended(const Manifold& m) {
  if (m.IsEmpty() || m.Data()->checked != Verdict::Crossing) return m;
  MeshData mended;
  if (RepairRounding(*m.Data(), &mended) && !mended.tris.empty()) return MakeManifold(std::move(mended));
  return m;
}

// A boolean's result whose doubles cross themselves only because rounding left them a hair
// apart, and no mending resolves that: as an operand it would be refused.
bool CrossesByRounding(const Manifold& m) {
  return !m.IsEmpty() && m.Data()->checked == Verdict::Crossing && m.Data()->roundedCrossing;
}

// The clean solids whose union the doubles of `m` stand for, when they cross themselves.
const std::vector<Manifold>* CrossingPieces(const Manifold& m) {
  if (m.IsEmpty() || m.Data()->pieces.empty()) return nullptr;
  try {
    return CheckOperand(*m.Data()) == Verdict::Crossing ? &m.Data()->pieces : nullptr;
  } catch (const KernelError&) {
    return nullptr;
  }
}

// Solids known apart, in one mesh.
Manifold SideBySide(const std::vector<Manifold>& solids) {
  std::vector<std::shared_ptr<const MeshData>> parts;
  for (const Manifold& s : solids) parts.push_back(s.Data());
  return ConcatenateParts(parts);
}

// A document can ask for one boolean twice (what a union unites is also what an
// intersection cuts by), and each costs a corefinement: the last few results are kept by
// their operands. A union of solids of one look is the same solid either way round, so a
// clean one serves the other order too.
Manifold Corefined(const Manifold& a, const Manifold& b, OpType op) {
  struct Kept {
    std::weak_ptr<const MeshData> a, b;
    OpType op;
    Manifold::BooleanMode mode;
    Manifold result;
  };
  static std::vector<Kept> kept;
  for (const Kept& k : kept) {
    if (k.op != op || k.mode != Mode()) continue;
    const auto ka = k.a.lock(), kb = k.b.lock();
    if (ka == a.Data() && kb == b.Data()) return k.result;
    const MeshData& r = *k.result.Data();
    if (op == OpType::Add && ka == b.Data() && kb == a.Data() && r.checked == Verdict::Clean && !r.roundedCrossing &&
        prism::OneLook({a.Data().get(), b.Data().get()}))
      return k.result;
  }
  Manifold r = TwoOperands(*a.Data(), *b.Data(), op);
  if (r.IsEmpty()) return r;
  if (kept.size() == 4) kept.erase(kept.begin());
  kept.push_back({a.Data(), b.Data(), op, Mode(), r});
  return r;
}

// One boolean of two resolved operands: the empty and apart cases, the 2.5D path, then the
// corefinement.
Manifold Step(const Manifold& a, const Manifold& b, OpType op) {
  const bool empty = a.IsEmpty() || b.IsEmpty();
  if (empty || (!GeneralOnly() && !a.BoundingBox().Overlaps(b.BoundingBox()))) {
    if (op == OpType::Intersect) return Manifold();
    if (op == OpType::Subtract) return a;
    return empty ? (a.IsEmpty() ? b : a) : SideBySide({a, b});
  }
  Manifold prism;
  if (!GeneralOnly() && SlabPath({a, b}, op, true, &prism, Step)) return prism;
  CheckTimeLimit(OpName(op));
  const Manifold ma = Mended(a), mb = Mended(b);
  Manifold r = Corefined(ma, mb, op);
  if (op != OpType::Add || !CrossesByRounding(r)) return r;
  // Both operands passed the check, so the union of the two stands for the crossing doubles.
  MeshData m = CopyOf(*r.Data());
  m.checked = Verdict::Crossing;
  m.roundedCrossing = true;
  m.exact = r.Data()->exact;
  for (const Manifold& operand : {ma, mb}) {
    const auto& inner = operand.Data()->pieces;
    if (inner.empty()) m.pieces.push_back(operand);
    else m.pieces.insert(m.pieces.end(), inner.begin(), inner.end());
  }
  return MakeManifold(std::move(m));
}

// A balanced tree keeps every operand's share of the work logarithmic. A corefinement costs
// about the faces of both, so an operand of more than twice the level's middle size (a
// finely divided torus among coarser parts) waits a level while two others remain; only
// where no face can take another's look, as the order decides which of two coinciding
// faces stays.
Manifold Tree(std::vector<Manifold> parts, OpType op) {
  if (parts.empty()) return Manifold();
  std::vector<const MeshData*> meshes;
  for (const Manifold& m : parts)
    if (!m.IsEmpty()) meshes.push_back(m.Data().get());
  const bool reorder = prism::OneLook(meshes);
  // A step whose result crosses itself by rounding (solids that touch in near-degenerate
  // ways, such as rings in a grid) is given up while other parts remain, and its operands
  // are paired with other partners at the next level: the union is the same, and a result
  // that crosses is kept only from the last step, where no boolean has to take it. One
  // step is given up at most: each costs a whole corefinement, and where a second one would
  // be needed the parts mostly cross for real.
  size_t givenUp = 0;
  const size_t patience = 1;
  while (parts.size() > 1) {
    std::vector<size_t> sizes;
    for (const Manifold& m : parts) sizes.push_back(m.NumTri());
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    const size_t middle = sizes[sizes.size() / 2];
    std::vector<Manifold> now, waiting;
    for (const Manifold& m : parts) (reorder && m.NumTri() > 2 * middle ? waiting : now).push_back(m);
    if (now.size() < 2) now.swap(parts), waiting.clear();
    std::vector<Manifold> next, apart;
    next.reserve((now.size() + 1) / 2 + waiting.size() + 2);
    for (size_t i = 0; i + 1 < now.size(); i += 2) {
      Manifold r = Step(now[i], now[i + 1], op);
      if (parts.size() > 2 && givenUp < patience && CrossesByRounding(r) && CrossesByRounding(Mended(r))) {
        ++givenUp;
        apart.push_back(now[i]);
        apart.push_back(now[i + 1]);
        continue;
      }
      next.push_back(std::move(r));
    }
    if (now.size() % 2) next.push_back(now.back());
    next.insert(next.end(), waiting.begin(), waiting.end());
    // The operands of a step given up go to both ends, so each meets a new partner.
    for (size_t i = 0; i < apart.size(); i += 2) {
      next.insert(next.begin(), apart[i]);
      next.push_back(apart[i + 1]);
    }
    parts.swap(next);
  }
  return parts.front();
}

// Solids whose boxes do not overlap go into one group and are simply put side by side;
// the groups are united in a balanced tree, on the 2.5D path when all are prisms.
Manifold UniteGroups(const std::vector<Manifold>& operands) {
  // Prisms of several heights share cap planes, which the 3D path finds slow.
  std::vector<Manifold> solids;
  std::vector<Box> boxes;
  for (const Manifold& s : PrismsUnitedFirst(operands))
    if (!s.IsEmpty()) solids.push_back(s), boxes.push_back(s.BoundingBox());
  const auto groups =
      prism::FirstFitGroups(0, solids.size(), [&](size_t i, size_t j) { return !boxes[i].Overlaps(boxes[j]); });
  if (groups.size() > 1) {
    // The tree below unites the groups in this order, so it is also the cap priority.
    std::vector<Manifold> ordered;
    for (const auto& g : groups)
      for (size_t i : g) ordered.push_back(solids[i]);
    Manifold prism;
    if (SlabPath(ordered, OpType::Add, false, &prism)) return prism;
  }
  std::vector<Manifold> merged;
  merged.reserve(groups.size());
  for (const auto& g : groups) {
    if (g.size() == 1) {
      merged.push_back(solids[g.front()]);
      continue;
    }
    std::vector<Manifold> group;
    for (size_t i : g) group.push_back(solids[i]);
    merged.push_back(SideBySide(group));
  }
  return Tree(std::move(merged), OpType::Add);
}

// The connected parts of a mesh, each as a solid of its own. Copies of one position are
// joined within a part, so parts that were kept apart only by their vertex numbers meet.
std::vector<Manifold> Components(const MeshData& d) {
  VertexSets sets(d.verts.size());
  for (const auto& t : d.tris) sets.Join(t[1], t[0]), sets.Join(t[2], t[0]);
  std::vector<int> partOf(d.verts.size(), -1);
  std::vector<MeshData> parts;
  for (size_t f = 0; f < d.tris.size(); ++f) {
    const uint32_t root = sets.Find(d.tris[f][0]);
    if (partOf[root] < 0) {
      partOf[root] = static_cast<int>(parts.size());
      parts.emplace_back();
      parts.back().numProp = d.numProp;
    }
    MeshData& p = parts[partOf[root]];
    for (uint32_t v : d.tris[f]) p.verts.push_back(d.verts[v]);
    const uint32_t n = static_cast<uint32_t>(p.verts.size());
    p.tris.push_back({n - 3, n - 2, n - 1});
    for (int k = 0; k < d.numProp; ++k) p.faceProps.push_back(d.faceProps[f * d.numProp + k]);
  }
  std::vector<Manifold> out;
  for (MeshData& p : parts) {
    WeldCloseVertices(p, 0);
    out.push_back(MakeManifold(std::move(p)));
  }
  return out;
}

// An operand as clean pieces whose union it is. An operand whose doubles cross themselves
// counts as the region it encloses where that region can be had from clean pieces: a union
// of placed copies (moving or turning the united doubles rounded them into a crossing) as
// its copies, each placed afresh; parts that overlap each other, each clean and outward, as
// those parts. Otherwise, where it crosses only because rounding (of a boolean, a turn or a
// stretch) left points or slivers a hair apart, it is mended; failing that (or where it
// crosses for real) it is refined at its crossings and only the surface of the region it
// encloses is kept (ResolveCrossings), unless faces of one plane folded over each other
// can be laid anew from their outline first. Only where all that fails does it stay as it
// is, and the boolean refuses it, naming it. Nothing here runs a boolean.
void Resolve(const Manifold& m, std::vector<Manifold>& out, bool again = true) {
  if (m.IsEmpty()) return;
  // An operand that cannot even be checked is left for the boolean to refuse with its reason.
  try {
    if (CheckOperand(*m.Data()) != Verdict::Crossing) return out.push_back(m);
    if (!m.Data()->pieces.empty()) {
      // The clean solids whose union rounded into these doubles.
      for (const Manifold& p : m.Data()->pieces) Resolve(p, out, again);
      return;
    }
    if (m.Data()->placements.size() >= 2) {
      // Fresh copies are new doubles: each is resolved in turn (its own copies are one).
      for (const Placement& p : m.Data()->placements) {
        const Manifold copy = Placed(p);
        if (again) Resolve(copy, out, false);
        else out.push_back(copy);
      }
      return;
    }
    std::vector<Manifold> pieces = Components(*m.Data());
    bool clean = pieces.size() >= 2;
    for (const Manifold& p : pieces)
      clean = clean && !p.IsEmpty() && AcceptedAsSolid(*p.Data());
    if (clean) {
      out.insert(out.end(), pieces.begin(), pieces.end());
      return;
    }
    MeshData mended;
    // An operand thinner than the mending everywhere is not dropped here: the boolean
    // that takes it has already chosen its path by its shape.
    if (RepairRounding(*m.Data(), &mended) && !mended.tris.empty()) return out.push_back(MakeManifold(std::move(mended)));
    // Doubles that only round a clean exact solid take part as that solid.
    if (HasExactForm(*m.Data())) return out.push_back(m);
    // Slivers between corners on one line that a move or a turn rounded out of order fold
    // the faces of their plane over each other (where three of them overlap in one place,
    // the refinement below gives up, after seconds): those faces laid anew side by side.
    if (RepairRounding(*m.Data(), &mended, true) && !mended.tris.empty()) return out.push_back(MakeManifold(std::move(mended)));
    // A surface that crosses itself as it was made counts as the region it encloses. A
    // boolean's result that rounding made cross is left to the retries and pieces above:
    // refining it exactly costs a chain of unions twice its time.
    if (!m.Data()->roundedCrossing && ResolveCrossings(*m.Data(), &mended))
      return out.push_back(MakeManifold(std::move(mended)));
  } catch (const TimeLimitError&) {
    throw;
  } catch (const KernelError&) {
  }
  out.push_back(m);
}

// The result, remembering the placed copies whose union it is.
Manifold WithPlacements(const Manifold& r, std::vector<Placement> placements) {
  if (r.IsEmpty() || placements.size() > kMaxPlacements) return r;
  MeshData m = CopyOf(*r.Data());
  m.checked = r.Data()->checked;  // the same doubles
  m.roundedCrossing = r.Data()->roundedCrossing;
  m.walled = r.Data()->walled;
  m.pieces = r.Data()->pieces;
  m.exact = r.Data()->exact;
  m.placements = std::move(placements);
  return MakeManifold(std::move(m));
}

// The union of operands, each resolved into clean pieces first where it meets another:
// copies that coincide are united once, then the groups of UniteGroups.
Manifold Union(const std::vector<Manifold>& solids) {
  std::vector<Manifold> live;
  std::vector<Box> boxes;
  for (const Manifold& s : solids)
    if (!s.IsEmpty()) live.push_back(s), boxes.push_back(s.BoundingBox());
  if (live.empty()) return Manifold();
  if (live.size() == 1) return live.front();
  if (GeneralOnly()) {
    std::vector<Manifold> pieces;
    for (const Manifold& s : live) Resolve(s, pieces);
    return WithPlacements(Tree(std::move(pieces), OpType::Add), PlacementsOf(live));
  }
  // An operand that meets no other is put beside the union of the rest as it is, unchecked
  // and outside every corefinement, where doubles that a move rounded into a crossing would
  // make the rest fail.
  std::vector<Manifold> pieces, apart;
  for (size_t k = 0; k < live.size(); ++k) {
    bool meets = false;
    for (size_t j = 0; j < live.size() && !meets; ++j) meets = j != k && boxes[j].Overlaps(boxes[k]);
    if (meets || live[k].Data()->placements.size() >= 2) Resolve(live[k], pieces);
    else apart.push_back(live[k]);
  }
  if (!apart.empty()) {
    if (!pieces.empty()) apart.push_back(Union(pieces));
    if (apart.back().IsEmpty()) apart.pop_back();
    if (apart.size() == 1) return apart.front();
    return WithPlacements(SideBySide(apart), PlacementsOf(apart));
  }
  // Every piece as the placed copies it is made of; copies that coincide add nothing.
  std::vector<Placement> all;
  std::vector<size_t> owner;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const std::vector<Placement> ps = PlacementsOf(pieces[k].Data());
    all.insert(all.end(), ps.begin(), ps.end());
    owner.insert(owner.end(), ps.size(), k);
    if (all.size() > kMaxPlacements) return UniteGroups(pieces);
  }
  const std::vector<size_t> first = FirstEqual(all);
  std::vector<Placement> distinct;
  for (size_t i = 0; i < all.size(); ++i)
    if (first[i] == i) distinct.push_back(all[i]);
  if (distinct.size() == all.size()) return WithPlacements(UniteGroups(pieces), std::move(all));
  // A piece that holds every distinct copy is the union.
  std::vector<std::set<size_t>> held(pieces.size());
  for (size_t i = 0; i < all.size(); ++i) held[owner[i]].insert(first[i]);
  for (size_t k = 0; k < pieces.size(); ++k)
    if (held[k].size() == distinct.size()) return pieces[k];
  // Pieces keep their united doubles where they can (a pattern of a pattern is not united
  // again from its copies); no copy is in two of them.
  return WithPlacements(UniteGroups(EachCopyOnce(all, owner, first, pieces)), std::move(distinct));
}

// An operand of a difference or an intersection: its clean pieces, united.
Manifold Whole(const Manifold& m) {
  std::vector<Manifold> pieces;
  Resolve(m, pieces);
  if (pieces.size() == 1) return pieces.front();
  return GeneralOnly() ? Tree(std::move(pieces), OpType::Add) : UniteGroups(pieces);
}

// The result without parts thinner than the kernel's resolution, whichever path built it:
// slivers of faces a hair apart (two solids overlapping by 1e-9 mm intersect to one) and
// sheets of no thickness.
Manifold WithoutThinParts(const Manifold& r) {
  if (r.IsEmpty()) return r;
  MeshData m = CopyOf(*r.Data());
  if (DropThinParts(m, kResolution) == 0) return r;
  return m.tris.empty() ? Manifold() : MakeManifold(std::move(m));
}

}  // namespace

Manifold::Crossing Manifold::KnownCrossing() const {
  if (IsEmpty() || data_->checked != Verdict::Crossing) return Crossing::NotKnown;
  return data_->roundedCrossing ? Crossing::ByRounding : Crossing::Crosses;
}

void Manifold::SetBooleanMode(BooleanMode mode) { Mode() = mode; }
Manifold::BooleanMode Manifold::GetBooleanMode() { return Mode(); }

namespace {

// The booleans before thin parts are dropped.
Manifold Combine(const Manifold& self, const Manifold& other, OpType op) {
  if (op == OpType::Add) return Union({self, other});
  if (GeneralOnly()) return Step(Whole(self), Whole(other), op);
  // A solid made of copies that the other one holds (itself among them) lies inside it:
  // A - A is nothing, and A n (A u B) is A.
  if (!self.IsEmpty() && !other.IsEmpty()) {
    if (CopiesAmong(self, {other})) return op == OpType::Subtract ? Manifold() : self;
    if (op == OpType::Intersect && CopiesAmong(other, {self})) return other;
  }
  if (self.IsEmpty() || other.IsEmpty() || !self.BoundingBox().Overlaps(other.BoundingBox())) return Step(self, other, op);
  // An operand that stands for the union of clean pieces takes part piece by piece:
  // (A u B) - C = (A - C) u (B - C), C - (A u B) = (C - A) - B, and likewise for n.
  if (const std::vector<Manifold>* pieces = CrossingPieces(self)) {
    std::vector<Manifold> parts;
    for (const Manifold& p : *pieces) parts.push_back(p.Boolean(other, op));
    return Union(parts);
  }
  if (const std::vector<Manifold>* pieces = CrossingPieces(other)) {
    if (op == OpType::Intersect) {
      std::vector<Manifold> parts;
      for (const Manifold& p : *pieces) parts.push_back(self.Boolean(p, op));
      return Union(parts);
    }
    Manifold rest = self;
    for (const Manifold& p : *pieces) rest = rest.Boolean(p, op);
    return rest;
  }
  Manifold prism;
  if (SlabPath({self, other}, op, false, &prism)) return prism;
  return Step(Whole(self), Whole(other), op);
}

Manifold BatchCombine(const std::vector<Manifold>& solids, OpType op) {
  if (solids.empty()) return Manifold();
  if (op == OpType::Subtract) {
    const Box base = solids.front().BoundingBox();
    std::vector<Manifold> cutters;
    for (size_t i = 1; i < solids.size(); ++i)
      if (GeneralOnly() || solids[i].BoundingBox().Overlaps(base)) cutters.push_back(solids[i]);
    // Prism cuts one by one: united first, cuts of several depths would no longer be a prism.
    std::vector<Manifold> ordered{solids.front()};
    ordered.insert(ordered.end(), cutters.begin(), cutters.end());
    Manifold prism;
    if (!GeneralOnly() && SlabPath(ordered, OpType::Subtract, false, &prism)) return prism;
    return solids.front().Boolean(Union(cutters), OpType::Subtract);
  }
  if (op == OpType::Intersect) {
    if (std::any_of(solids.begin(), solids.end(), [](const Manifold& s) { return s.IsEmpty(); })) return Manifold();
    std::vector<Manifold> parts;
    for (const Manifold& s : solids) parts.push_back(Whole(s));
    return Tree(std::move(parts), op);
  }
  return Union(solids);
}

}  // namespace

namespace {

// A new result is known no better than its least precise operand (MeshData::precision).
Manifold KnownAsItsOperands(const Manifold& r, const std::vector<const Manifold*>& operands) {
  if (r.IsEmpty()) return r;
  double p = 0;
  for (const Manifold* o : operands) {
    if (o->IsEmpty()) continue;
    if (o->Data() == r.Data()) return r;
    p = std::max(p, o->Data()->precision);
  }
  r.Data()->precision = std::max(r.Data()->precision, p);
  return r;
}

}  // namespace

Manifold Manifold::Boolean(const Manifold& other, OpType op) const {
  return KnownAsItsOperands(WithoutThinParts(Combine(*this, other, op)), {this, &other});
}

Manifold Manifold::BatchBoolean(const std::vector<Manifold>& solids, OpType op) {
  std::vector<const Manifold*> operands;
  for (const Manifold& s : solids) operands.push_back(&s);
  return KnownAsItsOperands(WithoutThinParts(BatchCombine(solids, op)), operands);
}

}  // namespace kernel
