// The mesh module's current mesh: an indexed triangle list, the form every stage reads and
// writes. Stages that need a halfedge structure build one from it and hand back this form.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace meshfix {

using Json = nlohmann::json;

struct TriangleList {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<uint32_t, 3>> faces;
};

// mesh_io.cpp. ReadStl refuses a binary file shorter than its declared triangle count
// needs before it allocates anything; triangles with a corner that is not finite are
// skipped and counted in `skips`.
struct StlSkips {
  size_t nonFinite = 0;
  size_t firstNonFinite = 0;  // index in the file of the first one skipped
  size_t degenerate = 0;      // triangles with two equal corners, left out too
};
bool ReadStl(const std::string& bytes, TriangleList* mesh, StlSkips* skips, std::string* error);
std::string WriteStlBinary(const TriangleList& mesh);
// Drops points that no face uses, keeping the order of the rest.
void DropUnusedPoints(TriangleList* mesh);

// repair.cpp: the repair steps, in the order the worker runs them, and the analysis.
Json Analyze(const TriangleList& mesh);
Json Weld(TriangleList* mesh, double epsilon);
Json RemoveDegenerates(TriangleList* mesh, double minArea);
Json SplitNonManifoldVertices(TriangleList* mesh);
// Holes of more than maxHoleEdges border edges stay open; with 0 (or less) every hole is
// closed, however large (a scan's open base).
Json FillHoles(TriangleList* mesh, int maxHoleEdges);
Json FixNormals(TriangleList* mesh);

// Faces beyond two on an edge (fins, flaps) are dropped: the two kept are those best joined
// to the rest of the mesh, of opposite direction along the edge where there are such.
// Returns how many faces were dropped.
size_t DropFacesBeyondTwoPerEdge(TriangleList* mesh);

// check.cpp: whether the engine's STL reader makes a valid solid of the mesh as the module
// writes it (32-bit floats, vertices welded by their cell of the 0.00001 grid, every
// edge used once in each direction). `skips` are the triangles the module's reader left
// out of the file that the engine would read.
Json CheckEngineSolid(const TriangleList& mesh, const StlSkips& skips);

// crossing.cpp: how many faces cross another face (`crossingFaces`; `crossingCapped` when
// counting stopped early). `checked` is false when the mesh has an edge of more than two
// faces, which this check cannot read.
Json CheckCrossing(const TriangleList& mesh);

// decimate.cpp: edge collapses down to targetVertices while every collapse keeps the
// triangles' aspect ratio (quality 0..1) above aspectRatio, turns no normal by more than
// normalDeviation degrees and keeps every original vertex within hausdorffError of the
// surface. Returns the counts; throws std::runtime_error when the mesh cannot be read as
// a surface.
struct DecimateLimits {
  size_t targetVertices = 0;
  double aspectRatio = 0;
  double normalDeviation = 180;
  double hausdorffError = 0;  // 0: no bound
  // Called now and then with the share of the collapses done (0..1).
  std::function<void(double)> progress;
};
Json Decimate(TriangleList* mesh, const DecimateLimits& limits);

}  // namespace meshfix
