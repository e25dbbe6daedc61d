// The evaluator of one request: parses and solves a design document and builds its
// objects into solids, each at most once per request.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"

namespace vexamanifold {

using json = nlohmann::json;

// Circle resolutions above this are lowered to it: a single request could otherwise ask
// for meshes that no machine can hold.
constexpr int kMaxSegments = 2048;
int ClampSegments(int segments);
// Saturating truncation of a request number toward zero, then ClampSegments.
int SegmentsFromNumber(double value);

// Reference chains deeper than this fail the request instead of exhausting the stack.
constexpr size_t kMaxReferenceDepth = 512;
// Solids reaching beyond this many millimetres from the origin (or to infinity) fail the
// request: the reply's single-precision coordinates would turn them into inf or NaN.
constexpr double kMaxCoordinate = 1e8;
// Embedded documents built in one request, however they nest.
constexpr size_t kMaxEmbeddedBuilds = 1000;

class VexaPipeline {
 public:
  struct ThreeMFBuildPart {
    std::string vid;
    std::string name;
    std::string color;
  };
  // The objects on the current chain of references.
  using VisitSet = std::set<std::string>;

  int segments = 64;
  double flatThickness = 0.001;
  bool wantColors = false;
  std::map<std::string, kernel::Manifold> solidCache;
  std::map<std::string, kernel::CrossSection> outlineCache;
  // The objects of the document the caches belong to, by vid (first one wins), made on
  // the first lookup; it lives and goes with the caches.
  std::unordered_map<std::string, const json*> objectIndex;
  bool objectIndexBuilt = false;
  // Embedded parts of this request, each built once per attachment and part values
  // (keyed under the path of the parts that embed it), and how many were built.
  std::map<std::string, kernel::Manifold> embeddedCache;
  // What each embedded part left out (see leftOut), under the same key; "" for nothing.
  std::map<std::string, std::string> embeddedLeftOut;
  std::string embeddedPath;
  size_t embeddedBuilds = 0;
  // Flat objects built in this request whose slabs the result refines (RefineFlatFaces):
  // the z range of the slab and the edge length.
  struct FlatRefinement {
    double zLo, zHi, length;
  };
  std::vector<FlatRefinement> flatRefinements;
  // Objects of this request that left out a mesh they hold (an STL attachment that gives no
  // solid), by vid, with the message that says so. Built alone such an object is what is
  // left of it; an object that needs it fails with that message instead of building
  // without it.
  std::map<std::string, std::string> leftOut;

  // Parses and solves the document, then builds `vid` ("_all_": every visible object).
  // A document that does not parse builds to the empty solid.
  kernel::Manifold Build(const std::string& jsonStr, const std::string& vid);

  // `doc` is already parsed and solved. Never returns a failure value: nothing is the
  // empty solid. Builder and kernel exceptions propagate (except under "_all_").
  // Forgets everything of the previous request: caches, embedded parts, the object index.
  void ResetRequestState();

  // FindObject through the index: the same object, without walking the document per
  // reference.
  const json& LookUpObject(const json& doc, const std::string& vid);

  kernel::Manifold BuildInner(const json& doc, const std::string& vid,
                              const VisitSet* visiting = nullptr);

  // Builds an object that `referrer` refers to. A reference back into the current chain
  // is the empty solid, so documents with reference cycles still build. An object that
  // left out a mesh it holds (`leftOut`) fails the reference with an ObjectError that names
  // both.
  kernel::Manifold BuildReference(const json& doc, const std::string& vid,
                                  const std::string& referrer, const VisitSet* visiting);

  // Parses and solves the document, then returns the outline of `vid` in document
  // coordinates; a document that does not parse has the empty outline. Clears both
  // caches first. (The 2D evaluator: pipeline/resolve_2d.cpp.)
  kernel::CrossSection Resolve2DCrossSection(const std::string& jsonStr, const std::string& vid);

  // `doc` is already parsed and solved. The outline of `vid` with its own move applied;
  // empty for unknown objects, kinds without an outline and references back into the
  // current chain. Results (empty ones too) are cached per vid for the request.
  kernel::CrossSection Resolve2DCrossSectionInner(const json& doc, const std::string& vid,
                                                  const VisitSet* visiting = nullptr);

  // The 3MF model XML of the listed parts, coloured; the empty text for an empty list or
  // when no part has a mesh. Throws when the document does not parse.
  std::string Build3MFMultiObjectXML(const std::string& jsonStr,
                                     const std::vector<ThreeMFBuildPart>& parts);

 private:
  kernel::Manifold BuildAll(const json& doc, const VisitSet* visiting);
};

// The end of every request that answers a solid: the solid as its reply's single floats
// give it (kernel::RoundToFloat), checked closed by float position and free of faces that
// cross or lie flat there. A solid that still is not is refused with a message naming
// `object` (and saying so when it is smaller than float resolution where it lies), never
// answered with holes or folds. The 3MF
// is written from the kernel's own doubles (keyed exactly, closed by index).
kernel::Manifold FinishForReply(const kernel::Manifold& solid, const std::string& object);

// A geometry failure inside one object's build, naming that object as the user sees it
// (`ObjectLabel`); the objects that refer to it pass it on unchanged.
class ObjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `object "Name" (vid)`, or `object vid` for an object without a name.
std::string ObjectLabel(const json& obj, const std::string& vid);

// Union of the non-empty solids, in a balanced tree; a union the kernel cannot compute
// throws, since leaving a solid out would answer a wrong shape.
kernel::Manifold UniteSolids(const std::vector<kernel::Manifold>& solids);

}  // namespace vexamanifold
