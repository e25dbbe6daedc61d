// The cross_section operation of the tool, run as a process.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace {

using clitest::RunResult;
using clitest::RunTool;
using nlohmann::json;

// "ring" names "hole" before that object appears in the list, so members have to be found by vid
// and not by order. The cube is there as an object that has no outline.
const json kDoc = {
    {"objects",
     {{{"vid", "r"}, {"type", "rectangle"}, {"size", {{"x", 10}, {"y", 5}}}},
      {{"vid", "ring"}, {"type", "merge2d"}, {"union", {"r"}}, {"subtract", {"hole"}}},
      {{"vid", "hole"},
       {"type", "rectangle"},
       {"size", {{"x", 2}, {"y", 1}}},
       {"move", {{"x", 1}, {"y", 1}}}},
      {{"vid", "c"}, {"type", "circle"}, {"size", {{"diameter", 4}}}},
      {{"vid", "cube"}, {"type", "cube"}}}}};

// Runs the tool once for `vid` and expects exit code 0, a silent standard error and one line of
// output. A failed run returns a null json, so that the parse does not throw on empty text.
json Reply(const std::string& vid, json extra = json::object()) {
  extra["jsonStr"] = kDoc.dump();
  extra["vid"] = vid;
  const RunResult r = RunTool({"cross_section"}, extra.dump());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  if (r.exitCode != 0 || r.out.empty()) return json();
  // The first newline is also the last character: the reply is a single line.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
  return json::parse(r.out);
}

// Sum of the signed areas of flat rings x0, y0, x1, y1, ...
double RingArea(const json& ring) {
  // Shoelace sum: each edge adds a cross product and half the total is the area, positive for
  // anticlockwise rings and negative for clockwise ones.
  double a = 0;
  const size_t n = ring.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    a += ring[2 * i].get<double>() * ring[2 * j + 1].get<double>() -
         ring[2 * j].get<double>() * ring[2 * i + 1].get<double>();
  }
  return a / 2;
}

TEST(CrossSectionTool, RingsOfARectangle) {
  const json reply = Reply("r");
  ASSERT_TRUE(reply.contains("rings"));
  EXPECT_EQ(reply.size(), 1u);
  ASSERT_EQ(reply["rings"].size(), 1u);
  const json& ring = reply["rings"][0];
  ASSERT_EQ(ring.size(), 8u);  // four points, the first not repeated
  EXPECT_DOUBLE_EQ(RingArea(ring), 50);
  for (size_t i = 0; i < 8; i += 2) {
    const double x = ring[i], y = ring[i + 1];
    EXPECT_TRUE(x == 0 || x == 10) << x;
    EXPECT_TRUE(y == 0 || y == 5) << y;
  }
}

TEST(CrossSectionTool, HolesAreRingsOfTheirOwn) {
  const json reply = Reply("ring");
  ASSERT_EQ(reply["rings"].size(), 2u);
  double total = 0;
  for (const json& ring : reply["rings"]) total += RingArea(ring);
  // 10 x 5 gives 50 and the 2 x 1 hole counts as -2, which leaves 48.
  EXPECT_DOUBLE_EQ(total, 48);  // the hole winds the other way
}

TEST(CrossSectionTool, SegmentsOfTheRequest) {
  // Each point takes two numbers in the flat ring, so 12 segments give 24 entries.
  EXPECT_EQ(Reply("c", {{"segments", 12}})["rings"][0].size(), 24u);
  EXPECT_EQ(Reply("c")["rings"][0].size(), 128u);  // 64 by default
}

TEST(CrossSectionTool, EmptyReplies) {
  for (const char* vid : {"cube", "missing"}) {
    SCOPED_TRACE(vid);
    EXPECT_EQ(Reply(vid), json({{"empty", true}}));
  }
  // Only the inner document text is broken here; the request around it is valid JSON. Such a
  // document counts as having nothing to show, not as a failed request.
  const RunResult bad = RunTool({"cross_section"}, json{{"jsonStr", "{oops"}, {"vid", "r"}}.dump());
  EXPECT_EQ(bad.exitCode, 0);
  EXPECT_EQ(bad.out, "{\"empty\":true}\n");
}

// A million rows by a million columns asks for 1e12 copies. The tool has to refuse with exit code
// 1, keep standard output empty and put the reason on standard error.
TEST(CrossSectionTool, RunawayCopiesFailTheRequest) {
  const json doc = {{"objects",
                     {{{"vid", "r"}, {"type", "rectangle"}},
                      {{"vid", "m"},
                       {"type", "merge2d"},
                       {"union", {"r"}},
                       {"size", {{"copies", "grid"}, {"copiesRows", 1e6}, {"copiesColumns", 1e6}}}}}}};
  const RunResult r = RunTool({"cross_section"}, json{{"jsonStr", doc.dump()}, {"vid", "m"}}.dump());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("too many copies"), std::string::npos) << r.err;
}

}  // namespace
