// Screws, plates with threaded holes and height-map reliefs built through the pipeline:
// median time of a few runs and the triangles of the result. Figures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_timing.h"
#include "builders/threads.h"

using nlohmann::json;

namespace {

// Compares two ways of making threaded plates and times a few other solids beside them. Run hands
// a document to bench::TimeBuild, which builds the named object, cuts included, in the pipeline.
// RunCutByBooleans takes the same PlateDocument, removes the cuts, builds the bare plate and
// subtracts the cutters itself, so its row can be read against the Run row above it. Both print
// the same columns. The documents are generated from fixed numbers and seeds, so repeated starts
// measure the same input.
void Run(const char* label, const json& doc, const std::string& vid, int segments, int repeats) {
  const bench::BuildFigure f = bench::TimeBuild(doc.dump(), vid, {segments, repeats});
  std::printf("%-52s %8zu tris  median %9.1f ms  (%d runs)\n", label, f.triangles, f.medianMs,
              repeats);
}

// Returns w * h values from 0 to 255. The standard fixes the sequence of mt19937 for a given seed,
// so a relief is the same at every start.
json Grey(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  json values = json::array();
  for (int i = 0; i < w * h; ++i) values.push_back(static_cast<int>(rng() % 256));
  return values;
}

// A w x h plate on a rectangle with `holes` threaded M3 holes in rows, chamfered outside
// and at the holes.
json PlateDocument(double w, double h, int holes, double holeChamfer = 0.3) {
  json objects = {{{"vid", "outline"}, {"type", "rectangle"}, {"size", {{"x", w}, {"y", h}}}}};
  json cuts = json::array();
  const int perRow = 5;
  for (int i = 0; i < holes; ++i) {
    const std::string vid = "m3_" + std::to_string(i);
    // Five holes to a row, 20 apart in x and 12 in y, starting at (10, 10). Hole 7 has column 7 %
    // 5 = 2 and row 7 / 5 = 1, so it sits at (50, 22). Twenty holes reach (90, 46), still inside
    // the 100 x 60 plate.
    objects.push_back({{"vid", vid},
                       {"type", "thread"},
                       {"size", {{"standard", "M3"}}},
                       {"move", {{"x", 10 + 20.0 * (i % perRow)}, {"y", 10 + 12.0 * (i / perRow)}}}});
    cuts.push_back({{"vid", vid}, {"depth", 0}});
  }
  // The plate has to stay the last object: RunCutByBooleans finds it with back().
  objects.push_back({{"vid", "plate"},
                     {"type", "plate"},
                     {"outershell", "outline"},
                     {"size", {{"depth", 3}, {"faseTopOuter", 1}, {"faseTopInner", holeChamfer}}},
                     {"innercuts", cuts}});
  return {{"objects", objects}};
}

// The same holes cut as they were before the walls were set in: the plate without them,
// then every countersink and every screw subtracted, each set in one boolean.
void RunCutByBooleans(const char* label, const json& doc, int segments, int repeats) {
  // Only this copy loses its cuts; doc stays whole because the thread objects are looked up in it
  // below.
  json bare = doc;
  json& plate = bare["objects"].back();
  // Copied by value before the erase; a reference would be left dangling by it.
  const json cuts = plate["innercuts"];
  plate.erase("innercuts");
  const double depth = plate["size"]["depth"], chamfer = plate["size"]["faseTopInner"];
  std::vector<double> ms;
  size_t triangles = 0;
  for (int i = 0; i < repeats; ++i) {
    vexamanifold::VexaPipeline p;
    p.segments = segments;
    const auto t0 = std::chrono::steady_clock::now();
    kernel::Manifold solid = p.Build(bare.dump(), "plate");
    std::vector<kernel::Manifold> sinks, screws;
    for (const json& cut : cuts)
      for (const json& o : doc["objects"])
        if (o["vid"] == cut["vid"]) {
          const vexamanifold::ThreadCut c = vexamanifold::ThreadCutterParts(o, depth, depth, chamfer, -1, segments);
          // Empty countersinks are left out, so when no hole has one, sinks stays empty and the
          // loop below skips that subtraction.
          if (!c.countersink.IsEmpty()) sinks.push_back(c.countersink);
          screws.push_back(c.screw);
        }
    // Each set is united first, so the plate goes through at most two subtractions however many
    // holes there are.
    for (const auto* set : {&sinks, &screws})
      if (!set->empty()) solid = solid - vexamanifold::UniteSolids(*set);
    // The time is taken before the triangles are counted, which keeps the count out of the figure.
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    triangles = solid.NumTri();
  }
  std::sort(ms.begin(), ms.end());
  // Needs at least one repeat, or ms is empty here. An even number of repeats would give the upper
  // of the two middle times.
  std::printf("%-52s %8zu tris  median %9.1f ms  (%d runs)\n", label, triangles, ms[ms.size() / 2], repeats);
}

}  // namespace

int main() {
  std::printf("screws, plates and reliefs (pipeline build)\n");
  Run("thread M8 x 20, 96 seg",
      {{"objects", {{{"vid", "t"}, {"type", "thread"}, {"size", {{"standard", "M8"}, {"height", 20}}}}}}},
      "t", 96, 3);
  Run("plate 100 x 60, 4 threaded M3 holes, chamfers, 64 seg", PlateDocument(100, 60, 4),
      "plate", 64, 3);
  Run("plate 100 x 60, 20 threaded M3 holes, chamfers, 64 seg", PlateDocument(100, 60, 20),
      "plate", 64, 3);
  RunCutByBooleans("  the same holes cut by booleans (as before)", PlateDocument(100, 60, 20), 64, 3);
  // The same holes without their countersinks: the screws' share of the row above.
  Run("plate 100 x 60, 20 threaded M3 holes, no hole chamfer", PlateDocument(100, 60, 20, 0),
      "plate", 64, 3);
  RunCutByBooleans("  the same holes cut by booleans (as before)", PlateDocument(100, 60, 20, 0), 64, 3);
  // A concave outline of round arcs: the chamfers come from its straight skeleton.
  Run("plate on a 5-circle cloud, both chamfers, 64 seg",
      {{"objects",
        {{{"vid", "c0"}, {"type", "circle"}, {"size", {{"diameter", 12}}}},
         {{"vid", "c1"}, {"type", "circle"}, {"size", {{"diameter", 12}}}, {"move", {{"x", 8}, {"y", 3}}}},
         {{"vid", "c2"}, {"type", "circle"}, {"size", {{"diameter", 12}}}, {"move", {{"x", 16}}}},
         {{"vid", "c3"}, {"type", "circle"}, {"size", {{"diameter", 12}}}, {"move", {{"x", 24}, {"y", 3}}}},
         {{"vid", "c4"}, {"type", "circle"}, {"size", {{"diameter", 12}}}, {"move", {{"x", 32}}}},
         {{"vid", "cloud"}, {"type", "merge2d"}, {"union", {"c0", "c1", "c2", "c3", "c4"}}},
         {{"vid", "hole"}, {"type", "merge2d"}, {"union", {"c1", "c2"}}, {"size", {{"scalex", 30}, {"scaley", 30}}}},
         {{"vid", "plate"}, {"type", "plate"}, {"outershell", "cloud"},
          {"size", {{"depth", 3}, {"faseTopOuter", 1}, {"faseTopInner", 0.5}}},
          {"innercuts", {{{"vid", "hole"}, {"depth", 0}}}}}}}},
      "plate", 64, 3);
  // The sizes passed to Grey must match the width and height fields: 256 * 256 = 65536 values
  // here, 128 * 128 = 16384 in the cylinder case.
  Run("flat relief 256 x 256 on 100 x 100",
      {{"objects",
        {{{"vid", "r"},
          {"type", "bumpmesh"},
          {"size", {{"x", 100}, {"y", 100}, {"base", 1}, {"z", 5}}},
          {"_heightmap", Grey(256, 256, 1)},
          {"_heightmapWidth", 256},
          {"_heightmapHeight", 256}}}}},
      "r", 96, 3);
  Run("cylinder relief 128 x 128",
      {{"objects",
        {{{"vid", "r"},
          {"type", "bumpmeshCylinder"},
          {"size", {{"diameter", 50}, {"height", 80}, {"base", 30}}},
          {"_heightmap", Grey(128, 128, 2)},
          {"_heightmapWidth", 128},
          {"_heightmapHeight", 128}}}}},
      "r", 96, 3);
  return 0;
}
