#include "builders/outlines.h"

namespace vexamanifold {

using kernel::CrossSection;

CrossSection SliceToCrossSection(const kernel::Manifold& solid, double z) {
  if (solid.IsEmpty()) return CrossSection();
  const kernel::Polygons contours = solid.Slice(z);
  if (contours.empty()) return CrossSection();
  return CrossSection(contours, CrossSection::FillRule::Positive);
}

}  // namespace vexamanifold
