// Builds a 100 x 50 rectangle as a flat solid at the view and export resolutions and
// prints the median time of repeated runs with the size of the refined mesh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/accessors.h"
#include "pipeline/resolve_2d.h"

using nlohmann::json;
using namespace vexamanifold;

namespace {

// Calls the build steps one by one instead of going through a whole document build: main holds one
// fixed JSON document and passes each outline to Measure at both segment counts. Measure builds
// the object, refines its flat faces and exports the mesh within the timed span, then hands back
// the median and the triangle count for one printed row.
struct Figure {
  double ms;
  size_t triangles;
};

Figure Measure(const json& doc, const std::string& vid, int segments) {
  constexpr int kRuns = 7;
  std::vector<double> times;
  size_t triangles = 0;
  for (int i = 0; i < kRuns; ++i) {
    // A new pipeline for each run, set up before the clock starts, so no run finds results an
    // earlier one left in it.
    VexaPipeline p;
    p.segments = segments;
    const auto start = std::chrono::steady_clock::now();
    const kernel::Manifold solid =
        RefineFlatFaces(p, Build2DObject(p, doc, FindObject(doc, vid), vid, nullptr));
    const kernel::MeshGL mesh = solid.GetMeshGL();  // what the tool encodes
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    triangles = mesh.NumTri();
  }
  std::sort(times.begin(), times.end());
  // Seven sorted times put the median at index 7 / 2 = 3, with three on either side.
  return {times[kRuns / 2], triangles};
}

}  // namespace

int main() {
  const json doc = {
      {"objects",
       {{{"vid", "rect"}, {"type", "rectangle"}, {"size", {{"x", 100}, {"y", 50}}}},
        {{"vid", "rounded"},
         {"type", "rectangle"},
         {"size", {{"x", 100}, {"y", 50}, {"corners", 8}}}},
        {{"vid", "circle"}, {"type", "circle"}, {"size", {{"diameter", 80}}}}}}};
  // The 7 is written out in this text, so it has to change together with kRuns.
  std::printf("flat 2D solids (median of 7 runs, including the mesh export)\n");
  for (const char* vid : {"rect", "rounded", "circle"}) {
    for (int segments : {96, 192}) {
      const Figure f = Measure(doc, vid, segments);
      std::printf("  %-8s segments %3d: %8.2f ms, %7zu triangles\n", vid, segments, f.ms,
                  f.triangles);
    }
  }
  return 0;
}
