// Sweeps through the pipeline: a twist extrusion, a lathe, a loft and an extruded text.
// Prints the median time of repeated builds (parse, solve, build, mesh export) with the
// triangle count of each; asserts nothing.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_timing.h"

using nlohmann::json;
using namespace vexamanifold;

namespace {

constexpr double kPi = 3.14159265358979323846;

json Circle(const std::string& vid, double d, int n, double x = 0) {
  return {{"vid", vid}, {"type", "circle"}, {"size", {{"diameter", d}, {"segments", n}}},
          {"move", {{"x", x}}}};
}

// 40 glyph-like outlines in a line: a rounded body with a counter, each 9 mm wide,
// laid out with y pointing down as the page hands text over.
json FortyGlyphs() {
  json contours = json::array();
  for (int g = 0; g < 40; ++g) {
    const double cx = g * 10.0 + 4.5, cy = -6;
    json outer = json::array(), inner = json::array();
    for (int i = 0; i < 48; ++i) {
      const double a = 2 * kPi * i / 48;
      outer.push_back({cx + 4.5 * std::cos(a), cy + 6 * std::sin(a)});
    }
    for (int i = 0; i < 32; ++i) {  // the other way round: a hole
      const double a = -2 * kPi * i / 32;
      inner.push_back({cx + 2.5 * std::cos(a), cy + 3.5 * std::sin(a)});
    }
    contours.push_back(outer);
    contours.push_back(inner);
  }
  return contours;
}

}  // namespace

int main() {
  struct Case {
    const char* name;
    json objects;
    std::string vid;
  } cases[] = {
      {"twist, 20 slices of a 96-gon",
       {Circle("c", 40, 96, 10),
        {{"vid", "o"}, {"type", "extrudetwist"}, {"baseObjects", {"c"}},
         {"size", {{"height", 30}, {"twist", 120}, {"slices", 20}}}}},
       "o"},
      {"lathe, 192 segments",
       {{{"vid", "p"}, {"type", "rectangle"}, {"size", {{"x", 20}, {"y", 40}, {"corners", 4}}}},
        {{"vid", "h"}, {"type", "rectangle"}, {"size", {{"x", 8}, {"y", 50}}},
         {"move", {{"y", 5}}}},
        {{"vid", "o"}, {"type", "lathe"}, {"outcut", {"p"}}, {"innercuts", {"h"}},
         {"size", {{"segments", 192}}}}},
       "o"},
      {"lathe, bore along the axis to the top, 128 segments",
       {{{"vid", "p"}, {"type", "rectangle"}, {"size", {{"x", 10}, {"y", 20}}}},
        {{"vid", "h"}, {"type", "rectangle"}, {"size", {{"x", 3}, {"y", 15}}},
         {"move", {{"y", 5}}}},
        {{"vid", "o"}, {"type", "lathe"}, {"outcut", {"p"}}, {"innercuts", {"h"}},
         {"size", {{"segments", 128}}}}},
       "o"},
      {"loft, 64-gon to 512-gon",
       {Circle("b", 40, 64), Circle("t", 20, 512),
        {{"vid", "o"}, {"type", "loft"}, {"bottom", {"b"}}, {"top", {"t"}},
         {"size", {{"height", 30}, {"x", 5}}}}},
       "o"},
      {"text, 40 glyph outlines extruded",
       {{{"vid", "o"}, {"type", "text"}, {"_polygons", FortyGlyphs()}, {"size", {{"z", 2}}}}},
       "o"},
  };
  std::printf("sweeps through the pipeline (median of 7 builds, including the mesh export)\n");
  for (const Case& c : cases) {
    const std::string doc = json({{"objects", c.objects}}).dump();
    const bench::BuildFigure f = bench::TimeBuild(doc, c.vid, {96, 7, false, true});
    std::printf("  %-52s %8.2f ms, %7zu triangles\n", c.name, f.medianMs, f.triangles);
  }
  return 0;
}
