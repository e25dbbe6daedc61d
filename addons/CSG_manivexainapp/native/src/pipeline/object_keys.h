// How the engine reads the keys of each object kind: fallbacks, aliases and clamps.
// Builders receive the plain values read here.
#pragma once

#include <string>
#include <vector>

#include "pipeline/accessors.h"

namespace vexamanifold {

// Primitive sizes never go below this.
constexpr double kMinSize = 0.0001;

struct CubeKeys {
  double x = 10, y = 10, z = 10, offset = 0;
};
struct CylinderKeys {
  double diameter = 10, height = 20, tapering = 0;
  int segments = 0;
};
struct SphereKeys {
  double diameter = 10;
};
struct TorusKeys {
  double majorDiameter = 20, tubeDiameter = 5;
};
struct TriangleKeys {
  double width = 10, height = 10, depth = 10;
};

CubeKeys ReadCubeKeys(const json& obj);
// `pipelineSegments` replaces a count of 2 or less. Cones read no tapering.
CylinderKeys ReadCylinderKeys(const json& obj, int pipelineSegments, bool withTapering);
SphereKeys ReadSphereKeys(const json& obj);
TorusKeys ReadTorusKeys(const json& obj);
TriangleKeys ReadTriangleKeys(const json& obj);

// `baseObjects`, `subtractObjects`, `intersectObjects`: the string elements of an array.
std::vector<std::string> ReadReferenceList(const json& obj, const char* key);

struct StretchKeys {
  double x = 100, y = 100, z = 100;  // percent
};
StretchKeys ReadStretchKeys(const json& obj);

// 'x', 'y' or 'z': the axis whose plane through the origin mirrors.
char ReadMirrorAxis(const json& obj);

struct GridKeys {
  int rows = 3, columns = 3;
  double dx = 10, dy = 10;
};
// `defaultCount` is 3 for rectangular grids and 4 for hexagonal ones.
GridKeys ReadGridKeys(const json& obj, int defaultCount);

struct RadialArrayKeys {
  int count = 6;
  double angle = 360, height = 0, radius = 0;
};
RadialArrayKeys ReadRadialArrayKeys(const json& obj);

struct IncludePartKeys {
  std::string attachmentVid;
  json partvalues;
};
IncludePartKeys ReadIncludePartKeys(const json& obj);

std::vector<std::string> ReadAttachmentVids(const json& obj);

// First attachment of the document whose `vid` and `filetype` both match; null if none.
const json& FindAttachment(const json& doc, const std::string& vid, const std::string& filetype);

}  // namespace vexamanifold
