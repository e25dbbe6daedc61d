// Builds grids of copies through the pipeline and prints the median time of a few runs:
// disjoint copies (joined side by side) and overlapping ones (united as a balanced tree).
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_timing.h"

using nlohmann::json;

namespace {

// Each case is a document of two objects: a part and a grid "g" that copies it. The grid names its
// base "part", so the part handed to GridDocument must carry that vid, and Run asks the pipeline
// for "g". One spacing serves both axes, so its relation to the part's size decides whether copies
// touch.
json GridDocument(const json& part, int rows, int columns, double spacing) {
  return {{"objects",
           {part,
            {{"vid", "g"},
             {"type", "rectangularGrid"},
             {"baseObjects", {"part"}},
             {"grid", {{"rows", rows}, {"columns", columns}, {"x", spacing}, {"y", spacing}}}}}}};
}

void Run(const char* label, const json& doc, int segments, int repeats) {
  const bench::BuildFigure f = bench::TimeBuild(doc.dump(), "g", {segments, repeats, true});
  std::printf("%-44s %8zu tris  median %9.1f ms  (%d runs)\n", label, f.triangles, f.medianMs,
              repeats);
}

}  // namespace

int main() {
  const json cylinder = {{"vid", "part"},
                         {"type", "cylinder"},
                         {"size", {{"diameter", 4}, {"height", 2}}},
                         {"color", {{"color", "#3366ff"}}}};
  const json cube = {{"vid", "part"}, {"type", "cube"}, {"size", 6}};
  std::printf("grid of copies (pipeline build, colours on)\n");
  // Diameter 4 at spacing 10 leaves gaps of 6 mm between neighbours.
  Run("10 x 10 cylinders d4, disjoint, 96 seg", GridDocument(cylinder, 10, 10, 10), 96, 5);
  Run("10 x 10 cubes 6 mm, disjoint", GridDocument(cube, 10, 10, 10), 96, 5);
  Run("30 x 30 cubes 6 mm, disjoint", GridDocument(cube, 30, 30, 10), 96, 3);
  // Cubes of 6 mm at spacing 5 overlap their neighbours by 1 mm.
  Run("5 x 5 cubes 6 mm, overlapping (spacing 5)", GridDocument(cube, 5, 5, 5), 96, 3);
  // With a single run, the printed median is simply that run's time.
  Run("10 x 10 cylinders d4, overlapping (spacing 3)", GridDocument(cylinder, 10, 10, 3), 32, 1);
  return 0;
}
