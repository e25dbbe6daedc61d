// Solves a document of 500 objects whose fields use 50 parameters and prints
// the median time of repeated runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "solver/solver.h"

using nlohmann::json;

namespace {

// Measures the solver alone, with no geometry built. MakeDocument puts the 50 parameters first and
// the 500 cubes after them, and main relies on that order when it reads a cube by index. Every
// timed run solves a new copy of that document and then resolves its dropdowns, and a solved field
// is read back after the clock has stopped.
json MakeDocument() {
  json doc = {{"vid", "bench"}, {"objects", json::array()}};
  json& objects = doc["objects"];
  // Half of the parameters are expressions over earlier ones.
  for (int i = 0; i < 50; ++i) {
    // p30 becomes "={{p5}}*2+1"; p5 is 6.5, so it comes to 14. Expressions refer only to p0 to
    // p24, which are plain numbers, so no chain is longer than one step.
    json value = (i < 25) ? json(1.5 + i) : json("={{p" + std::to_string(i - 25) + "}}*2+1");
    objects.push_back({{"vid", "p" + std::to_string(i)},
                       {"type", "parameter"},
                       {"info", {{"isimportant", 0}}},
                       {"value", {{"value", value}}}});
  }
  for (int i = 0; i < 500; ++i) {
    auto ref = [&](int k, const char* tail) {
      // The index wraps at 50: cube 40 with k = 21 refers to p11.
      return "={{p" + std::to_string((i + k) % 50) + "}}" + tail;
    };
    objects.push_back({{"vid", "o" + std::to_string(i)},
                       {"type", "cube"},
                       {"name", "Objekt " + std::to_string(i)},
                       {"color", "#ff0000"},
                       {"size", {{"x", ref(0, "*2")}, {"y", ref(7, "+{{p3|3}}")}, {"z", ref(13, "/4")}}},
                       {"move", {{"x", ref(21, "-10")}, {"y", "=(1+2)*3"}, {"z", 0}}},
                       {"rotate", {{"x", 0}, {"y", 0}, {"z", ref(33, "")}}},
                       {"mode", "|a|*b|c"}});
  }
  return doc;
}

}  // namespace

int main() {
  const json original = MakeDocument();
  const int runs = 21;
  std::vector<double> ms;
  std::size_t check = 0;
  for (int r = 0; r < runs; ++r) {
    // Solving changes the document in place, so each run starts from an unsolved copy, made
    // outside the timed span.
    json doc = original;
    auto t0 = std::chrono::steady_clock::now();
    vexamanifold::SolveAllObjects(doc);
    vexamanifold::ResolveDropdowns(doc);
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    // Index 549 is the last cube, after 50 parameters and 499 other cubes. get throws if the field
    // is not a string.
    check += doc["objects"][549]["size"]["x"].get<std::string>().size();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("bench_solver: 500 objects, 50 parameters: median %.3f ms (min %.3f, max %.3f, %d runs)\n",
              ms[runs / 2], ms.front(), ms.back(), runs);
  return check == 0 ? 1 : 0;
}
