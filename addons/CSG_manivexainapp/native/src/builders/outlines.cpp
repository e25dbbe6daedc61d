#include "builders/outlines.h"

namespace vexamanifold {

using kernel::CrossSection;

CrossSection SliceToCrossSection(const kernel::Manifold& solid, double z) {
  if (solid.IsEmpty()) return CrossSection();
  const kernel::Polygons contours = solid.Slice(z);
  if (contours.empty()) return CrossSection();
  return CrossSection(contours, CrossSection::FillRule::Positive);
}

std::vector<CrossSection> ResolveOutlines(VexaPipeline& p, const json& doc, const json& list,
                                          const VexaPipeline::VisitSet* visiting) {
  std::vector<CrossSection> out;
  if (!list.is_array()) return out;
  for (const json& entry : list) {
    if (!entry.is_string()) continue;
    CrossSection cs = p.Resolve2DCrossSectionInner(doc, entry.get<std::string>(), visiting);
    if (!cs.IsEmpty()) out.push_back(std::move(cs));
  }
  return out;
}

}  // namespace vexamanifold
