#include "export/threemf_xml.h"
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

  std::vector<ThreeMFPartMesh> meshes;
  meshes.reserve(parts.size());
  for (const ThreeMFBuildPart& part : parts) {
    const kernel::Manifold solid = BuildInner(doc, part.vid, nullptr);
    meshes.push_back({solid.GetMeshGL64(), part.name, part.color});
  }
  return Write3MFMultiObjectXML(meshes);
}

}  // namespace vexamanifold
