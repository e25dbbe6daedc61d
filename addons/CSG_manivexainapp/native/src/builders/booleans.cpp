#include "builders/booleans.h"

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

Manifold BaseUnion(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                   const VisitSet* visiting) {
  return OperandUnion(p, doc, ReadReferenceList(obj, "baseObjects"), vid, visiting);
}

// Subtract and intersect share their rule: with nothing on either side the base stays.
Manifold CutBase(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                 const VisitSet* visiting, const char* otherKey, kernel::OpType op) {
  const Manifold a = BaseUnion(p, doc, obj, vid, visiting);
  const Manifold b = OperandUnion(p, doc, ReadReferenceList(obj, otherKey), vid, visiting);
  if (a.IsEmpty() || b.IsEmpty()) return a;
  return a.Boolean(b, op);
}

}  // namespace

Manifold BuildUnion(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                    const VisitSet* visiting) {
  return BaseUnion(p, doc, obj, vid, visiting);
}

Manifold BuildSubtract(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                       const VisitSet* visiting) {
  return CutBase(p, doc, obj, vid, visiting, "subtractObjects", kernel::OpType::Subtract);
}

Manifold BuildIntersect(VexaPipeline& p, const json& doc, const json& obj, const std::string& vid,
                        const VisitSet* visiting) {
  return CutBase(p, doc, obj, vid, visiting, "intersectObjects", kernel::OpType::Intersect);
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
