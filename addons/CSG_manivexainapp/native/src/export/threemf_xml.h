// The model part of a 3MF file ("3D/3dmodel.model"), written as one line of XML with the
// core vocabulary and, for colours, colour groups of the materials extension.
#pragma once

#include <string>
#include <vector>

#include "kernel/manifold.h"

namespace vexamanifold {

// Escapes & < > " ' and control bytes (other than tab, LF, CR) for attribute values.
std::string LocalXmlEscape(const std::string& text);

// One solid as one object. The empty text when the solid has no vertex or no triangle.
std::string ManifoldTo3MFModelXML(const kernel::Manifold& solid, const std::string& name);
// The same for a mesh already read from a solid (positions first, then r, g, b when
// numProp >= 6).
std::string MeshTo3MFModelXML(const kernel::MeshGL64& mesh, const std::string& name);
// The mesh of a solid as the writers take it: edges of zero length in doubles collapsed,
// so that no triangle is left with two corners at one written vertex.
kernel::MeshGL64 ModelMesh(const kernel::Manifold& solid);

// One part of a multi-object model, already built: its mesh, its name, and the colour
// text from the part list (used when the mesh carries no vertex colours).
struct ThreeMFPartMesh {
  kernel::MeshGL64 mesh;
  std::string name;
  std::string color;
};

// One object per usable part, in list order; parts with too few triangle indices or a
// ragged property array are left out. The empty text when no part is left.
std::string Write3MFMultiObjectXML(const std::vector<ThreeMFPartMesh>& parts);

}  // namespace vexamanifold
