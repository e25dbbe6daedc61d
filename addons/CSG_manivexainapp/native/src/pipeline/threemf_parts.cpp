#include "export/threemf_xml.h"
#include "pipeline/resolve_2d.h"
#include "pipeline/vexa_pipeline.h"
#include "solver/solver.h"

namespace vexamanifold {

std::string VexaPipeline::Build3MFMultiObjectXML(const std::string& jsonStr,
                                                 const std::vector<ThreeMFBuildPart>& parts) {
  if (parts.empty()) return "";
  json doc = json::parse(jsonStr);  // an unreadable document fails the export
  SolveAllObjects(doc);
  ResolveDropdowns(doc);
  ResetRequestState();

  // Colours are on for the whole export and put back afterwards, also on failure.
  struct ColoursOn {
    bool& flag;
    bool before;
    explicit ColoursOn(bool& f) : flag(f), before(f) { flag = true; }
    ~ColoursOn() { flag = before; }
  } coloursOn(wantColors);

  std::vector<kernel::Manifold> solids;
  solids.reserve(parts.size());
  for (const ThreeMFBuildPart& part : parts) solids.push_back(BuildInner(doc, part.vid, nullptr));
  // Refined once every flat object of the export is known, so the order of parts does not matter.
  std::vector<ThreeMFPartMesh> meshes;
  meshes.reserve(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    const kernel::Manifold solid = RefineFlatFaces(*this, solids[i]);
    FinishForReply(solid, parts[i].vid);  // refused as the float reply of the part would be
    meshes.push_back({ModelMesh(solid), parts[i].name, parts[i].color});
  }
  return Write3MFMultiObjectXML(meshes);
}

}  // namespace vexamanifold
