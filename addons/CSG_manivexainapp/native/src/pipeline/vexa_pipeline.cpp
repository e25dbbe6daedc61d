#include "pipeline/vexa_pipeline.h"

#include <iostream>

#include <algorithm>
#include <cmath>
#include <limits>

#include "pipeline/accessors.h"
#include "pipeline/dispatch.h"
#include "pipeline/placement.h"
#include "solver/solver.h"

namespace vexamanifold {

using kernel::Manifold;

int ClampSegments(int segments) { return std::min(segments, kMaxSegments); }

int SegmentsFromNumber(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(kMaxSegments)) return kMaxSegments;
  if (value <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);  // truncates toward zero
}

Manifold UniteSolids(const std::vector<Manifold>& solids, bool dropFailures) {
  std::vector<Manifold> parts;
  for (const Manifold& s : solids)
    if (!s.IsEmpty()) parts.push_back(s);
  if (parts.empty()) return Manifold();
  if (parts.size() == 1) return parts.front();
  try {
    return Manifold::BatchBoolean(parts, kernel::OpType::Add);
  } catch (const kernel::KernelError&) {
    if (!dropFailures) throw;
  }
  // One at a time, so that only the solid whose union fails is lost.
  Manifold result = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) {
    try {
      result = result + parts[i];
    } catch (const kernel::KernelError&) {
    }
  }
  return result;
}

Manifold VexaPipeline::Build(const std::string& jsonStr, const std::string& vid) {
  solidCache.clear();
  outlineCache.clear();
  json doc;
  try {
    doc = json::parse(jsonStr);
  } catch (const json::parse_error&) {
    return Manifold();
  }
  SolveAllObjects(doc);
  ResolveDropdowns(doc);
  return BuildInner(doc, vid, nullptr);
}

Manifold VexaPipeline::BuildAll(const json& doc, const VisitSet* visiting) {
  std::vector<Manifold> solids;
  const json& objects = Jobj(doc, "objects");
  if (!objects.is_array() && !objects.is_object()) return Manifold();
  for (const json& element : objects) {
    try {
      if (!Jb(Jobj(element, "visible"), true)) continue;
      const std::string type = Js(element, "type", "");
      const std::string vid = Js(element, "vid", "");
      if (type == "parameter" || vid.empty()) continue;
      Manifold solid = BuildInner(doc, vid, visiting);
      if (!solid.IsEmpty()) solids.push_back(std::move(solid));
    } catch (const std::exception& e) {
      // One object that cannot be built does not spoil the others, but it is not left out
      // without a word.
      std::cerr << "_all_: " << Js(element, "vid", "") << " left out: " << e.what() << '\n';
    }
  }
  // A failed union is not one object's fault: leaving solids out would answer a wrong
  // shape as if it were right, so it fails the request.
  return UniteSolids(solids, false);
}

Manifold VexaPipeline::BuildInner(const json& doc, const std::string& vid,
                                  const VisitSet* visiting) {
  if (vid == "_all_") return BuildAll(doc, visiting);
  if (visiting && visiting->count(vid)) return Manifold();

  auto cached = solidCache.find(vid);
  if (cached != solidCache.end()) return cached->second;

  const json& obj = FindObject(doc, vid);
  if (obj.is_null()) {
    solidCache[vid] = Manifold();
    return Manifold();
  }

  const std::string type = Js(obj, "type", "");
  Manifold solid;
  if (ObjectBuilder builder = FindObjectBuilder(type))
    solid = builder(*this, doc, obj, vid, visiting);

  // Flat 2D kinds are placed in the plane by their own builder.
  if (!Is2DObjectType(type)) solid = ApplyTransformation(solid, obj);
  if (wantColors) solid = ApplyColorProps(solid, obj);

  solidCache[vid] = solid;
  return solid;
}

Manifold VexaPipeline::BuildReference(const json& doc, const std::string& vid,
                                      const std::string& referrer, const VisitSet* visiting) {
  if (visiting && visiting->count(vid)) return Manifold();
  if (vid == referrer) return Manifold();
  VisitSet chain = visiting ? *visiting : VisitSet();
  chain.insert(referrer);
  if (chain.size() > kMaxReferenceDepth)
    throw std::runtime_error("reference chain deeper than " + std::to_string(kMaxReferenceDepth) +
                             " objects at " + referrer);
  return BuildInner(doc, vid, &chain);
}

}  // namespace vexamanifold
