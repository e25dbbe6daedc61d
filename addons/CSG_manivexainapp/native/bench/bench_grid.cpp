// Builds grids of copies through the pipeline and prints the median time of a few runs:
// disjoint copies (joined side by side) and overlapping ones (united as a balanced tree).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/vexa_pipeline.h"

using nlohmann::json;

namespace {

json GridDocument(const json& part, int rows, int columns, double spacing) {
  return {{"objects",
           {part,
            {{"vid", "g"},
             {"type", "rectangularGrid"},
             {"baseObjects", {"part"}},
             {"grid", {{"rows", rows}, {"columns", columns}, {"x", spacing}, {"y", spacing}}}}}}};
}

void Run(const char* label, const json& doc, int segments, int repeats) {
  const std::string text = doc.dump();
  std::vector<double> ms;
  size_t tris = 0;
  for (int i = 0; i < repeats; ++i) {
    vexamanifold::VexaPipeline p;
    p.segments = segments;
    p.wantColors = true;
    const auto t0 = std::chrono::steady_clock::now();
    const kernel::Manifold s = p.Build(text, "g");
    const auto t1 = std::chrono::steady_clock::now();
    tris = s.NumTri();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s %8zu tris  median %9.1f ms  (%d runs)\n", label, tris, ms[ms.size() / 2],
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
  Run("10 x 10 cylinders d4, disjoint, 96 seg", GridDocument(cylinder, 10, 10, 10), 96, 5);
  Run("10 x 10 cubes 6 mm, disjoint", GridDocument(cube, 10, 10, 10), 96, 5);
  Run("30 x 30 cubes 6 mm, disjoint", GridDocument(cube, 30, 30, 10), 96, 3);
  Run("5 x 5 cubes 6 mm, overlapping (spacing 5)", GridDocument(cube, 5, 5, 5), 96, 3);
  Run("10 x 10 cylinders d4, overlapping (spacing 3)", GridDocument(cylinder, 10, 10, 3), 32, 1);
  return 0;
}
