/*
 * Maps an object's type name to the function that builds its geometry. The primitive builders
 * defined here share one path: a key reader turns the object's JSON into plain values, and these
 * go to the shape function together with a segment count. The remaining kinds are served by
 * builders from the included headers. A caller looks up the type, has to handle null, and then
 * calls the pointer with the pipeline, document, object, id and visit set.
 */
#include "pipeline/dispatch.h"

#include <unordered_map>

#include "builders/booleans.h"
#include "builders/copies.h"
#include "builders/include_part.h"
#include "builders/loft.h"
#include "builders/outlines.h"
#include "builders/plates.h"
#include "builders/polygons.h"
#include "builders/primitives.h"
#include "builders/reliefs.h"
#include "builders/sweeps.h"
#include "builders/threads.h"
#include "pipeline/object_keys.h"
#include "pipeline/resolve_2d.h"

namespace vexamanifold {

namespace {

using kernel::Manifold;
using VisitSet = VexaPipeline::VisitSet;

// The unnamed parameters are there because the signature must match ObjectBuilder to fit in the
// table; a cube depends only on its own keys and the pipeline's segment count.
Manifold BuildCube(VexaPipeline& p, const json&, const json& obj, const std::string&,
                   const VisitSet*) {
  const CubeKeys k = ReadCubeKeys(obj);
  return Cube(k.x, k.y, k.z, k.offset, false, p.segments);
}

Manifold BuildCylinder(VexaPipeline& p, const json&, const json& obj, const std::string&,
                       const VisitSet*) {
  // The pipeline's segment count goes in as the fallback for the object's own, so the result is
  // taken from k.segments and not from p.segments. The last argument turns on the reading of
  // `tapering`.
  const CylinderKeys k = ReadCylinderKeys(obj, p.segments, true);
  return Cylinder(k.diameter, k.height, k.tapering, k.segments);
}

Manifold BuildCone(VexaPipeline& p, const json&, const json& obj, const std::string&,
                   const VisitSet*) {
  // Cones share the cylinder's keys and fallbacks (diameter 10, height 20), but `tapering` is not
  // read and stays 0.
  const CylinderKeys k = ReadCylinderKeys(obj, p.segments, false);
  return Cone(k.diameter, k.height, k.segments);
}

Manifold BuildSphere(VexaPipeline& p, const json&, const json& obj, const std::string&,
                     const VisitSet*) {
  return Sphere(ReadSphereKeys(obj).diameter, p.segments);
}

Manifold BuildTorus(VexaPipeline& p, const json&, const json& obj, const std::string&,
                    const VisitSet*) {
  const TorusKeys k = ReadTorusKeys(obj);
  return Torus(k.majorDiameter, k.tubeDiameter, p.segments);
}

Manifold BuildTriangle(VexaPipeline& p, const json&, const json& obj, const std::string&,
                       const VisitSet*) {
  const TriangleKeys k = ReadTriangleKeys(obj);
  return Triangle3D(k.width, k.height, k.depth, p.segments);
}

// Being local to the function, the table is built once, on the first lookup, and does not depend
// on the start-up order of other statics. Names match exactly, including case, and several may
// share a builder, as "grid" and "rectangularGrid" do.
const std::unordered_map<std::string, ObjectBuilder>& Table() {
  static const std::unordered_map<std::string, ObjectBuilder> table = {
      {"cube", BuildCube},
      {"cylinder", BuildCylinder},
      {"cone", BuildCone},
      {"sphere", BuildSphere},
      {"torus", BuildTorus},
      {"triangle", BuildTriangle},
      // 2D outlines as flat solids
      {"rectangle", Build2DObject},
      {"circle", Build2DObject},
      {"triangle2d", Build2DObject},
      {"merge2d", Build2DObject},
      {"slice", Build2DObject},
      // plates, sweeps, loft
      {"plate", BuildPlate},
      {"lathe", BuildLathe},
      {"extrudetwist", BuildExtrudeTwist},
      {"loft", BuildLoft},
      // booleans, modifiers, copies, embedded parts, imported meshes
      {"union", BuildUnion},
      {"subtract", BuildSubtract},
      {"intersect", BuildIntersect},
      {"stretch", BuildStretch},
      {"mirror", BuildMirror},
      {"rectangularGrid", BuildRectangularGrid},
      {"grid", BuildRectangularGrid},
      {"radialArray", BuildRadialArray},
      {"array", BuildRadialArray},
      {"hexagonalGrid", BuildHexagonalGrid},
      {"includepart", BuildIncludePart},
      {"polygons", BuildPolygons},
      // screws, outlines from the page, reliefs
      {"thread", BuildThread},
      {"text", BuildText},
      {"svg", BuildSvg},
      {"bumpmesh", BuildBumpMesh},
      {"bumpmeshCylinder", BuildBumpMeshCylinder},
      // Data-only kinds (parameter, slicer, fdm, factory, drillbit, fraese, toolbit,
      // cncLathe) and unknown types have no entry: they build nothing.
  };
  return table;
}

}  // namespace

ObjectBuilder FindObjectBuilder(const std::string& type) {
  const auto& table = Table();
  auto it = table.find(type);
  return it == table.end() ? nullptr : it->second;
}

// This list has to stay in step with the Build2DObject entries in Table(). A flat kind added only
// there would be built, but not recognised here as one that is placed by its own 2D move.
bool Is2DObjectType(const std::string& type) {
  return type == "rectangle" || type == "circle" || type == "triangle2d" || type == "merge2d" ||
         type == "slice";
}

}  // namespace vexamanifold
