// Text and SVG objects through the tool: their outlines (mirrored text, offsets), their
// solids, overlapping contours, and hostile `_polygons`.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solid_cases.h"
#include "tool_runner.h"

namespace sweepstest {
namespace {

// Runs the command-line tool on text and SVG objects built from contour lists and checks what
// comes back. Outlined makes one object as JSON, RunOp wraps it in a document and runs one
// operation on it, and the tests then read the exit code and the two output streams. Flat outlines
// are compared by their bounds, solids through the shared solid cases, and malformed contours by
// the error text. kBox, a single 10 by 5 contour off-centre in y, is the usual input because a
// mirrored result cannot be mistaken for an unmirrored one.
const json kBox = json::array({{{0, 0}, {10, 0}, {10, 5}, {0, 5}}});

json Outlined(const std::string& type, const json& polygons, const json& size = json::object(),
              const json& move = json::object()) {
  json o = {{"vid", "o"}, {"type", type}, {"_polygons", polygons}, {"size", size}};
  // The key is left out when no move is given, so those rows also cover an object without any
  // placement.
  if (!move.empty()) o["move"] = move;
  return o;
}

clitest::RunResult RunOp(const std::string& op, const std::vector<json>& objects, const std::string& vid) {
  const json doc = {{"objects", objects}};
  // The document travels as text inside the request, so it is dumped twice: once as the value of
  // jsonStr and once with the request around it.
  const json request = {{"jsonStr", doc.dump()}, {"vid", vid}, {"segments", 96}};
  return clitest::RunTool({op}, request.dump());
}

// Bounds of the rings of a cross_section reply: min x, min y, max x, max y.
std::array<double, 4> RingBounds(const json& reply) {
  // The limits start inverted so that the first point replaces all four. A reply without points
  // keeps them and fails the comparison.
  std::array<double, 4> b{1e300, 1e300, -1e300, -1e300};
  for (const json& ring : reply.at("rings"))
    for (size_t i = 0; i + 1 < ring.size(); i += 2) {
      const double x = ring[i], y = ring[i + 1];
      b = {std::fmin(b[0], x), std::fmin(b[1], y), std::fmax(b[2], x), std::fmax(b[3], y)};
    }
  return b;
}

// Mirroring comes before the move: y from 0 to 5 becomes -5 to 0, and a move of y 1 gives -4 to 1.
// The other order would give -6 to -1. The svg offset is passed as a string on purpose and must
// count as a number.
TEST(TextSvgOutlineTool, Table) {
  struct Case {
    const char* name;
    json object;
    std::array<double, 4> bounds;  // all zero: the outline is empty
  } cases[] = {
      {"text is mirrored in y", Outlined("text", kBox), {0, -5, 10, 0}},
      {"text takes its move in the plane",
       Outlined("text", kBox, json::object(), {{"x", 5}, {"y", 1}}), {5, -4, 15, 1}},
      {"svg is not mirrored", Outlined("svg", kBox), {0, 0, 10, 5}},
      {"offset 0.5 grows the text", Outlined("text", kBox, {{"offset", 0.5}}),
       {-0.5, -5.5, 10.5, 0.5}},
      {"offset -0.5 thins the svg", Outlined("svg", kBox, {{"offset", "-0.5"}}),
       {0.5, 0.5, 9.5, 4.5}},
      {"a point of three values is read as x and y",
       Outlined("svg", {{{0, 0}, {10, 0, 99}, {10, 5}, {0, 5}}}), {0, 0, 10, 5}},
      {"contours of two points and single coordinates are ignored",
       Outlined("svg", {{{0, 0}, {3, 3}}, {{0, 0}, {7}, {10, 0}}, kBox[0]}), {0, 0, 10, 5}},
      {"no _polygons", {{"vid", "o"}, {"type", "text"}}, {0, 0, 0, 0}},
      {"_polygons not an array", Outlined("svg", "abc"), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const clitest::RunResult r = RunOp("cross_section", {c.object}, "o");
    // A failed run ends the test here, since its output could not be parsed as a reply.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json reply = json::parse(r.out);
    // An empty outline must be exactly this reply, with no rings for RingBounds to read.
    if (c.bounds == std::array<double, 4>{0, 0, 0, 0}) {
      EXPECT_EQ(reply, json({{"empty", true}}));
      continue;
    }
    const auto b = RingBounds(reply);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(b[k], c.bounds[k], 1e-6) << k;
  }
}

TEST(TextSvgSolidTool, Table) {
  // Two 10 by 10 squares share a 5 by 5 corner, so the union covers 100 + 100 - 25 = 175, and 350
  // at height 2. Counting the overlap twice would give 400.
  const json overlapping = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
  // The inner contour runs opposite to the outer one and leaves 100 - 36 = 64.
  const json glyphO = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {2, 8}, {8, 8}, {8, 2}}};
  // A missing size.z and a zero one differ: 10 * 5 * 3 = 150 against 10 * 5 * 0.001 = 0.05.
  const std::vector<SolidCase> cases = {
      {"text stands on z = 0, mirrored in y", {Outlined("text", kBox, {{"z", 2}})}, "o", 96, false,
       8, 12, std::array<double, 6>{0, -5, 0, 10, 0, 2}, 100.0, 1e-5},
      {"svg is 3 high without size.z", {Outlined("svg", kBox)}, "o", 96, false, 8, 12,
       std::array<double, 6>{0, 0, 0, 10, 5, 3}, 150.0, 1e-5},
      {"svg with size.z 0 is 0.001 high", {Outlined("svg", kBox, {{"z", 0}})}, "o", 96, false, 8,
       12, std::array<double, 6>{0, 0, 0, 10, 5, 0.001}, 0.05, 1e-6},
      {"text gets its 3D placement", {Outlined("text", kBox, {{"z", 2}}, {{"z", 5}, {"x", 1}})},
       "o", 96, false, 8, 12, std::array<double, 6>{1, -5, 5, 11, 0, 7}, 100.0, 1e-5},
      {"text offset 0.5 grows each glyph", {Outlined("text", kBox, {{"z", 1}, {"offset", 0.5}})},
       "o", 96, false, -1, -1, std::array<double, 6>{-0.5, -5.5, 0, 10.5, 0.5, 1}},
      {"overlapping text contours are one solid", {Outlined("text", overlapping, {{"z", 2}})}, "o",
       96, false, -1, -1, std::array<double, 6>{0, -15, 0, 15, 0, 2}, 350.0, 1e-4},
      {"overlapping svg subpaths are one solid", {Outlined("svg", overlapping, {{"z", 2}})}, "o",
       96, false, -1, -1, std::array<double, 6>{0, 0, 0, 15, 15, 2}, 350.0, 1e-4},
      {"a counter is a hole", {Outlined("text", glyphO, {{"z", 1}})}, "o", 96, false, 16, 32,
       std::nullopt, 64.0, 1e-5},
      {"a contour of two points is nothing", {Outlined("svg", {{{0, 0}, {3, 3}}})}, "o", 96, true},
      {"no _polygons", {{{"vid", "o"}, {"type", "svg"}}}, "o", 96, true},
  };
  for (const SolidCase& c : cases) CheckSolidCase(c);
}

// Every row runs for both types and both operations. 1e300 is a valid double, so its refusal comes
// from a range check, not from parsing.
TEST(TextSvgTool, HostilePolygonsFailClearlyOrBuildNothing) {
  struct Case {
    const char* name;
    json polygons;
    int exitCode;
    const char* message;  // part of standard error
  } cases[] = {
      {"a string coordinate", json::parse(R"([[[0,0],["3",0],[0,5]]])"), 1, "type must be number"},
      {"a null coordinate", json::parse(R"([[[0,0],[null,0],[0,5]]])"), 1, "type must be number"},
      {"a huge coordinate", json::parse(R"([[[0,0],[1e300,0],[0,5]]])"), 1, "out of range"},
      {"a coordinate far outside any printer", json::parse(R"([[[0,0],[-2e8,0],[0,5]]])"), 1,
       "out of range"},
  };
  for (const Case& c : cases)
    for (const char* type : {"text", "svg"})
      for (const char* op : {"build", "cross_section"}) {
        SCOPED_TRACE(std::string(c.name) + " " + type + " " + op);
        const clitest::RunResult r = RunOp(op, {Outlined(type, c.polygons)}, "o");
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      }
  // A number no double can hold: the document's parser refuses it with a message.
  const std::string doc =
      R"({"objects":[{"vid":"o","type":"text","_polygons":[[[0,0],[1e400,0],[0,5]]]}]})";
  // The document is written as raw text because building it with json::parse would already throw
  // in the test. Inside jsonStr it is only a string, so 1e400 reaches the tool unchanged.
  const clitest::RunResult r =
      clitest::RunTool({"build"}, json({{"jsonStr", doc}, {"vid", "o"}}).dump());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("number overflow"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace sweepstest
