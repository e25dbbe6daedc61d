#include "builders/booleans.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "pipeline/accessors.h"
#include "pipeline/placement.h"
#include "pipeline/resolve_2d.h"

#include "builders/primitives.h"
#include "pipeline/object_keys.h"

namespace vexamanifold {

using kernel::Manifold;
using VisitSet = VexaPipeline::VisitSet;

std::vector<Manifold> BuildOperands(VexaPipeline& pipeline, const json& doc,
                                    const std::vector<std::string>& vids,
                                    const std::string& referrer, const VisitSet* visiting) {
  std::vector<Manifold> solids;
  for (const std::string& v : vids) {
    Manifold s = pipeline.BuildReference(doc, v, referrer, visiting);
    if (!s.IsEmpty()) solids.push_back(std::move(s));
  }
  return solids;
}

Manifold OperandUnion(VexaPipeline& pipeline, const json& doc, const std::vector<std::string>& vids,
                      const std::string& referrer, const VisitSet* visiting) {
  return UniteSolids(BuildOperands(pipeline, doc, vids, referrer, visiting));
}

namespace {

// How often the document names `vid` outside its own "vid" key: in any list or value of
// any object.
size_t Mentions(const json& v, const std::string& vid) {
  if (v.is_string()) return v.get_ref<const std::string&>() == vid ? 1 : 0;
  size_t n = 0;
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it.key() != "vid") n += Mentions(it.value(), vid);
  } else if (v.is_array()) {
    for (const json& e : v) n += Mentions(e, vid);
  }
  return n;
}

// The object `vid` of kind `type` when its result is needed nowhere on its own: hidden,
// named by one reference only and not built yet. Its operands can then join the boolean
// that refers to it, which builds the same solid without building the inner one.
const json* Inlinable(VexaPipeline& p, const json& doc, const std::string& vid, const char* type,
                      const std::string& referrer, const VisitSet* visiting) {
  if (vid == referrer || (visiting && visiting->count(vid)) || p.solidCache.count(vid)) return nullptr;
  const json& obj = p.LookUpObject(doc, vid);
  if (!obj.is_object() || Js(obj, "type", "") != type || Jb(Jobj(obj, "visible"), true)) return nullptr;
  if (Mentions(Jobj(doc, "objects"), vid) != 1) return nullptr;
  return &obj;
}

// An inlined object's placement and colour, given to each of its operands instead of to
// their union: the same solid, painted the same.
void PlaceLike(VexaPipeline& p, const json& obj, NamedSolids& operands) {
  for (Manifold& s : operands.solids) {
    s = ApplyTransformation(s, obj);
    if (p.wantColors) s = ApplyColorProps(s, obj);
  }
}

void Append(NamedSolids& to, NamedSolids&& from) {
  for (size_t i = 0; i < from.solids.size(); ++i) {
    to.solids.push_back(std::move(from.solids[i]));
    to.vids.push_back(std::move(from.vids[i]));
  }
}

// The operands of a union named by `vids`, with unions nested in it spread out (inlinable
// ones only), in list order.
NamedSolids UnionOperands(VexaPipeline& p, const json& doc, const std::vector<std::string>& vids,
                          const std::string& referrer, const VisitSet* visiting) {
  NamedSolids out;
  for (const std::string& v : vids) {
    if (const json* inner = Inlinable(p, doc, v, "union", referrer, visiting)) {
      const VisitSet chain = ExtendChain(visiting, referrer);
      NamedSolids parts = UnionOperands(p, doc, ReadReferenceList(*inner, "baseObjects"), v, &chain);
      PlaceLike(p, *inner, parts);
      Append(out, std::move(parts));
      continue;
    }
    Manifold s = p.BuildReference(doc, v, referrer, visiting);
    if (!s.IsEmpty()) out.solids.push_back(std::move(s)), out.vids.push_back(v);
  }
  return out;
}

}  // namespace

std::string NamingCrossings(const kernel::KernelError& e, const NamedSolids& operands) {
  std::string names;
  for (size_t i = 0; i < operands.solids.size(); ++i) {
    const Manifold::Crossing c = operands.solids[i].KnownCrossing();
    if (c == Manifold::Crossing::NotKnown) continue;
    // Copies of one object name it once.
    bool named = false;
    for (size_t j = 0; j < i && !named; ++j)
      named = operands.vids[j] == operands.vids[i] && operands.solids[j].KnownCrossing() == c;
    if (named) continue;
    names += (names.empty() ? "" : ", ") + operands.vids[i];
    if (c == Manifold::Crossing::ByRounding) names += " (crosses itself only by rounding, by far less than a printable detail)";
  }
  const std::string what = e.what();
  if (names.empty() && what.find("intersects itself") != std::string::npos) {
    // The solid that crosses is a step between them (a union of some), which no object is.
    for (size_t i = 0; i < operands.vids.size(); ++i)
      if (std::find(operands.vids.begin(), operands.vids.begin() + i, operands.vids[i]) == operands.vids.begin() + i)
        names += (names.empty() ? "a solid united from some of " : ", ") + operands.vids[i];
  }
  return names.empty() ? what : what + ": " + names;
}

namespace {

Manifold Combined(const NamedSolids& operands, const std::function<Manifold()>& run) {
  try {
    return run();
  } catch (const kernel::TimeLimitError&) {
    throw;
  } catch (const kernel::KernelError& e) {
    const std::string named = NamingCrossings(e, operands);
    if (named == e.what()) throw;
    throw kernel::KernelError(named);
  }
}

Manifold BaseUnion(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                   const VisitSet* visiting) {
  return UniteNamed(UnionOperands(p, doc, ReadReferenceList(obj, "baseObjects"), vid, visiting));
}

// A subtract whose base is one inlinable subtract, A - B - C, is cut as A - (B u C): its
// base and cuts are those of the inner one (spread out the same way), placed like it, with
// its own cuts added.
struct Cut {
  NamedSolids base, cuts;
};
Cut SubtractOperands(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                     const VisitSet* visiting) {
  const std::vector<std::string> bases = ReadReferenceList(obj, "baseObjects");
  Cut c;
  const json* inner = bases.size() == 1 ? Inlinable(p, doc, bases[0], "subtract", vid, visiting) : nullptr;
  if (inner) {
    const VisitSet chain = ExtendChain(visiting, vid);
    c = SubtractOperands(p, doc, *inner, bases[0], &chain);
    PlaceLike(p, *inner, c.base);
    PlaceLike(p, *inner, c.cuts);
  } else {
    c.base = UnionOperands(p, doc, bases, vid, visiting);
  }
  Append(c.cuts, UnionOperands(p, doc, ReadReferenceList(obj, "subtractObjects"), vid, visiting));
  return c;
}

// Subtract and intersect share their rule: with nothing on either side the base stays.
Manifold CutBase(const NamedSolids& base, const NamedSolids& other, kernel::OpType op) {
  const Manifold a = UniteNamed(base), b = UniteNamed(other);
  if (a.IsEmpty() || b.IsEmpty()) return a;
  NamedSolids both = base;
  Append(both, NamedSolids(other));
  return Combined(both, [&] { return a.Boolean(b, op); });
}

}  // namespace

Manifold UniteNamed(const NamedSolids& operands) {
  return Combined(operands, [&] { return UniteSolids(operands.solids); });
}

Manifold BuildUnion(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                    const VisitSet* visiting) {
  return BaseUnion(p, doc, obj, vid, visiting);
}

Manifold BuildSubtract(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                       const VisitSet* visiting) {
  const Cut c = SubtractOperands(p, doc, obj, vid, visiting);
  // A base part that is also cut away, as itself or as copies the cuts hold, leaves nothing:
  // (A u B) - (B u C) is A - (B u C), without uniting B only to cut it out again.
  NamedSolids base;
  for (size_t i = 0; i < c.base.solids.size(); ++i)
    if (!c.base.solids[i].HeldByCopiesIn(c.cuts.solids))
      base.solids.push_back(c.base.solids[i]), base.vids.push_back(c.base.vids[i]);
  return CutBase(base, c.cuts, kernel::OpType::Subtract);
}

Manifold BuildIntersect(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                        const VisitSet* visiting) {
  return CutBase(UnionOperands(p, doc, ReadReferenceList(obj, "baseObjects"), vid, visiting),
                 UnionOperands(p, doc, ReadReferenceList(obj, "intersectObjects"), vid, visiting),
                 kernel::OpType::Intersect);
}

Manifold BuildStretch(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                      const VisitSet* visiting) {
  const Manifold a = BaseUnion(p, doc, obj, vid, visiting);
  if (a.IsEmpty()) return a;
  const StretchKeys k = ReadStretchKeys(obj);
  // A 0 % axis flattens the solid: the kernel gives the empty solid for that.
  return a.Scale({k.x / 100.0, k.y / 100.0, k.z / 100.0});
}

Manifold BuildMirror(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                     const VisitSet* visiting) {
  const Manifold a = BaseUnion(p, doc, obj, vid, visiting);
  if (a.IsEmpty()) return a;
  const char axis = ReadMirrorAxis(obj);
  const kernel::vec3 normal = axis == 'y' ? kernel::vec3{0, 1, 0}
                              : axis == 'z' ? kernel::vec3{0, 0, 1}
                                            : kernel::vec3{1, 0, 0};
  return EnsurePositiveWinding(a.Mirror(normal));
}

}  // namespace vexamanifold
