#include "pipeline/vexa_pipeline.h"

#include <iostream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "builders/booleans.h"
#include "kernel/float_mesh.h"
#include "pipeline/accessors.h"
#include "pipeline/dispatch.h"
#include "pipeline/placement.h"
#include "pipeline/resolve_2d.h"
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

Manifold UniteSolids(const std::vector<Manifold>& solids) {
  std::vector<Manifold> parts;
  for (const Manifold& s : solids)
    if (!s.IsEmpty()) parts.push_back(s);
  if (parts.empty()) return Manifold();
  if (parts.size() == 1) return parts.front();
  return Manifold::BatchBoolean(parts, kernel::OpType::Add);
}

namespace {

std::string Millimetres(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g mm", v);
  return text;
}

}  // namespace

Manifold FinishForReply(const Manifold& solid, const std::string& object) {
  if (solid.IsEmpty()) return solid;
  kernel::CheckTimeLimit("rounding the result to floats");
  const kernel::FloatReply reply = kernel::RoundForReply(solid);
  const Manifold& rounded = reply.solid;
  const kernel::Closedness& c = reply.closedness;
  const kernel::FloatCrossings& x = reply.crossings;
  if (reply.Sound()) return rounded;
  // Floats far from the origin lie far apart: a small solid there has no float shape.
  const kernel::Box box = solid.BoundingBox();
  const double across = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
  const double far = kernel::LargestCoordinate(solid), step = kernel::FloatStep(far);
  if (across < 16 * step)
    throw std::runtime_error("object " + object + " is smaller than float resolution at its distance from the origin (" +
                             Millimetres(across) + " across, " + Millimetres(far) + " from the origin, where floats lie " +
                             Millimetres(step) + " apart)");
  if (rounded.IsEmpty() || !c.Closed())
    throw std::runtime_error("object " + object + ": the mesh is not closed at float precision (" +
                             std::to_string(c.unpairedEdges) + " open edges, " +
                             std::to_string(c.collapsedTriangles) + " collapsed triangles)");
  // Closed, but crossing where mending could not reach: the crossing is of rounding size (the
  // doubles are clean), so the solid is kept, as refusing it would lose a design that prints,
  // and the crossing is said.
  std::cerr << "object " << object << ": its faces cross once rounded to floats (" << x.crossingPairs
            << " pairs of faces crossing, " << x.flatFaces << " faces without area); kept as built\n";
  return rounded;
}

std::string ObjectLabel(const json& obj, const std::string& vid) {
  const std::string name = Js(obj, "name", "");
  return name.empty() ? "object " + vid : "object \"" + name + "\" (" + vid + ")";
}

const json& VexaPipeline::LookUpObject(const json& doc, const std::string& vid) {
  if (!objectIndexBuilt) {
    objectIndexBuilt = true;
    objectIndex.clear();
    const json& objects = Jobj(doc, "objects");
    if (objects.is_array() || objects.is_object()) {
      for (const json& o : objects) {
        const json& id = Jobj(o, "vid");
        if (id.is_string() && !id.get_ref<const std::string&>().empty())
          objectIndex.emplace(id.get<std::string>(), &o);
      }
    }
  }
  auto it = objectIndex.find(vid);
  return it == objectIndex.end() ? NullJson() : *it->second;
}

namespace {

void CheckCoordinates(const Manifold& solid, const std::string& vid) {
  if (solid.IsEmpty()) return;
  const kernel::Box box = solid.BoundingBox();
  const double lo[3] = {box.min.x, box.min.y, box.min.z};
  const double hi[3] = {box.max.x, box.max.y, box.max.z};
  for (int a = 0; a < 3; ++a) {
    // Written so that NaN fails too.
    if (!(lo[a] >= -kMaxCoordinate && hi[a] <= kMaxCoordinate))
      throw std::runtime_error("object " + vid + ": coordinates beyond +-1e8 mm or not finite");
  }
}

}  // namespace

void VexaPipeline::ResetRequestState() {
  solidCache.clear();
  outlineCache.clear();
  embeddedCache.clear();
  embeddedLeftOut.clear();
  embeddedPath.clear();
  embeddedBuilds = 0;
  flatRefinements.clear();
  leftOut.clear();
  objectIndex.clear();
  objectIndexBuilt = false;
}

Manifold VexaPipeline::Build(const std::string& jsonStr, const std::string& vid) {
  ResetRequestState();
  json doc;
  try {
    doc = json::parse(jsonStr);
  } catch (const json::parse_error&) {
    return Manifold();
  }
  SolveAllObjects(doc);
  ResolveDropdowns(doc);
  return RefineFlatFaces(*this, BuildInner(doc, vid, nullptr));
}

Manifold VexaPipeline::BuildAll(const json& doc, const VisitSet* visiting) {
  NamedSolids solids;
  const json& objects = Jobj(doc, "objects");
  if (!objects.is_array() && !objects.is_object()) return Manifold();
  for (const json& element : objects) {
    try {
      if (!Jb(Jobj(element, "visible"), true)) continue;
      const std::string type = Js(element, "type", "");
      const std::string vid = Js(element, "vid", "");
      if (type == "parameter" || vid.empty()) continue;
      Manifold solid = BuildInner(doc, vid, visiting);
      if (!solid.IsEmpty()) {
        solids.solids.push_back(std::move(solid));
        solids.vids.push_back(vid);
      }
    } catch (const kernel::TimeLimitError&) {
      throw;  // the rest would be left out too, and the answer a wrong shape
    } catch (const std::exception& e) {
      // One object that cannot be built does not spoil the others, but it is not left out
      // without a word.
      std::cerr << "_all_: " << Js(element, "vid", "") << " left out: " << e.what() << '\n';
    }
  }
  // A failed union is not one object's fault: leaving solids out would answer a wrong
  // shape as if it were right, so it fails the request, naming the objects found crossing.
  try {
    return UniteNamed(solids);
  } catch (const kernel::TimeLimitError&) {
    throw;
  } catch (const kernel::KernelError& e) {
    throw ObjectError(std::string("_all_ (the union of all visible objects): ") + e.what());
  }
}

Manifold VexaPipeline::BuildInner(const json& doc, const std::string& vid,
                                  const VisitSet* visiting) {
  if (vid == "_all_") return BuildAll(doc, visiting);
  if (visiting && visiting->count(vid)) return Manifold();

  auto cached = solidCache.find(vid);
  if (cached != solidCache.end()) return cached->second;

  const json& obj = LookUpObject(doc, vid);
  if (obj.is_null()) {
    solidCache[vid] = Manifold();
    return Manifold();
  }

  const std::string type = Js(obj, "type", "");
  Manifold solid;
  if (ObjectBuilder builder = FindObjectBuilder(type)) {
    try {
      solid = builder(*this, doc, obj, vid, visiting);
    } catch (const kernel::TimeLimitError&) {
      throw;
    } catch (const kernel::KernelError& e) {
      // The innermost object that failed is the one a child can change.
      throw ObjectError(ObjectLabel(obj, vid) + ": " + e.what());
    }
  }

  // Flat 2D kinds are placed in the plane by their own builder.
  if (!Is2DObjectType(type)) solid = ApplyTransformation(solid, obj);
  if (wantColors) solid = ApplyColorProps(solid, obj);
  CheckCoordinates(solid, vid);

  solidCache[vid] = solid;
  return solid;
}

Manifold VexaPipeline::BuildReference(const json& doc, const std::string& vid,
                                      const std::string& referrer, const VisitSet* visiting) {
  if (visiting && visiting->count(vid)) return Manifold();
  if (vid == referrer) return Manifold();
  const VisitSet chain = ExtendChain(visiting, referrer);
  Manifold solid = BuildInner(doc, vid, &chain);
  auto missing = leftOut.find(vid);
  if (missing != leftOut.end())
    throw ObjectError(ObjectLabel(LookUpObject(doc, referrer), referrer) + " cannot be built without it: " +
                      missing->second);
  return solid;
}

}  // namespace vexamanifold
