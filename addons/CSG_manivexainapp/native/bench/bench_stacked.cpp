// Solids stacked face to face built through the pipeline in this process (no tool start):
// the start document's stool at every seat diameter from 1 to 60 mm on its 6 mm leg, and
// a stack of three, and a plate with threaded holes under its copy (a lid on a box). Median
// of a few runs per diameter; figures only.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_timing.h"

using nlohmann::json;

namespace {

json Cylinder(const std::string& vid, double d, double h, double z) {
  return {{"vid", vid}, {"type", "cylinder"}, {"visible", false}, {"size", {{"diameter", d}, {"height", h}}},
          {"move", {{"x", 0}, {"y", 0}, {"z", z}}}};
}

// A plate 40 x 20, 3 deep, with four M3 holes in a row, under its copy raised by `raise`.
json PlateUnderItsCopy(double raise) {
  json objects = {{{"vid", "o"}, {"type", "rectangle"}, {"size", {{"x", 40}, {"y", 20}}}}};
  json cuts = json::array();
  for (int i = 0; i < 4; ++i) {
    const std::string vid = "h" + std::to_string(i);
    objects.push_back({{"vid", vid}, {"type", "thread"}, {"size", {{"standard", "M3"}}}, {"move", {{"x", 5 + 10 * i}, {"y", 10}}}});
    cuts.push_back({{"vid", vid}, {"depth", 0}});
  }
  objects.push_back({{"vid", "plate"}, {"type", "plate"}, {"outershell", "o"}, {"size", {{"depth", 3}}}, {"innercuts", cuts}});
  objects.push_back({{"vid", "lid"}, {"type", "union"}, {"baseObjects", {"plate"}}, {"move", {{"z", raise}}}});
  objects.push_back({{"vid", "box"}, {"type", "union"}, {"baseObjects", {"plate", "lid"}}});
  return {{"objects", objects}};
}

}  // namespace

int main() {
  std::vector<std::pair<double, int>> figures;  // ms, seat diameter
  size_t triangles = 0;
  for (int d = 1; d <= 60; ++d) {
    const json doc = {{"objects", {Cylinder("seat", d, 5, 20), Cylinder("leg", 6, 20, 0),
                                   {{"vid", "stool"}, {"type", "union"}, {"baseObjects", {"seat", "leg"}}}}}};
    const bench::BuildFigure f = bench::TimeBuild(doc.dump(), "stool", {96, 5});
    figures.emplace_back(f.medianMs, d);
    if (d == 34) triangles = f.triangles;
  }
  std::sort(figures.begin(), figures.end());
  std::printf("%-52s %8zu tris  median %9.1f ms  slowest %.1f ms at seat d %d\n",
              "stool, seat d 1 to 60 on leg d 6, 96 segments", triangles, figures[figures.size() / 2].first,
              figures.back().first, figures.back().second);
  const json stack = {{"objects", {Cylinder("foot", 40, 3, 0), Cylinder("leg", 6, 20, 3), Cylinder("seat", 34, 5, 23),
                                   {{"vid", "stack"}, {"type", "union"}, {"baseObjects", {"foot", "leg", "seat"}}}}}};
  const bench::BuildFigure f = bench::TimeBuild(stack.dump(), "stack", {96, 5});
  std::printf("%-52s %8zu tris  median %9.1f ms  (5 runs)\n", "stack of three: foot d 40, leg d 6, seat d 34",
              f.triangles, f.medianMs);
  // Built as a child adds parts: the stool first, then the foot under it.
  const json steps = {{"objects", {Cylinder("foot", 40, 3, 0), Cylinder("leg", 6, 20, 3), Cylinder("seat", 34, 5, 23),
                                   {{"vid", "stool"}, {"type", "union"}, {"visible", false}, {"baseObjects", {"seat", "leg"}}},
                                   {{"vid", "stack"}, {"type", "union"}, {"baseObjects", {"stool", "foot"}}}}}};
  const bench::BuildFigure g = bench::TimeBuild(steps.dump(), "stack", {96, 5});
  std::printf("%-52s %8zu tris  median %9.1f ms  (5 runs)\n", "the same stack as a union of the stool and the foot",
              g.triangles, g.medianMs);
  for (const double raise : {3.0, 1.5}) {
    const bench::BuildFigure p = bench::TimeBuild(PlateUnderItsCopy(raise).dump(), "box", {16, 3});
    char label[80];
    std::snprintf(label, sizeof label, "plate with 4 M3 holes under its copy raised %.1f mm", raise);
    std::printf("%-52s %8zu tris  median %9.1f ms  (3 runs)\n", label, p.triangles, p.medianMs);
  }
}
