/*
 * Runs one table row through the tool's build command and measures the mesh that comes back.
 * CheckSolidCase hands the row's objects to BuildThroughTool, which wraps them in a document and
 * decodes the reply, then judges the mesh by its edges, its volume and whatever counts and sizes
 * the row gives. Rect, Disc and Merge write the JSON objects such rows are made of.
 */
#include "solid_cases.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "tool_runner.h"

namespace sweepstest {

namespace {

// Every directed edge, by vertex index, has exactly one opposite. Replies without colours
// share their vertices, and float rounding cannot merge or split them here.
bool ClosedByIndex(const clitest::DecodedMesh& m) {
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (size_t t = 0; t < m.NumTri(); ++t)
    for (int e = 0; e < 3; ++e) ++edges[{m.indices[3 * t + e], m.indices[3 * t + (e + 1) % 3]}];
  // A count of 2 means two triangles run along one edge in the same direction; a missing opposite
  // means an open border. A mesh without triangles has no edges and does not pass as closed.
  for (const auto& [edge, count] : edges) {
    auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) return false;
  }
  return !edges.empty();
}

}  // namespace

std::optional<clitest::DecodedMesh> BuildThroughTool(const std::vector<json>& objects, const std::string& vid,
                                                     int segments) {
  const json doc = {{"objects", objects}, {"attachments", json::array()}};
  const json request = {{"jsonStr", doc.dump()}, {"vid", vid}, {"segments", segments}};
  const clitest::RunResult r = clitest::RunTool({"build"}, request.dump());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // ASSERT macros need a void function, so the failure is recorded above and this return keeps
  // empty output away from the parser.
  if (r.exitCode != 0 || r.out.empty()) return std::nullopt;
  const json reply = json::parse(r.out);
  if (reply.value("empty", false)) return std::nullopt;
  return clitest::DecodeMeshReply(reply);
}

void CheckSolidCase(const SolidCase& c) {
  SCOPED_TRACE(c.name);
  const std::optional<clitest::DecodedMesh> m = BuildThroughTool(c.objects, c.vid, c.segments);
  if (c.empty) {
    EXPECT_FALSE(m.has_value()) << "expected an empty solid";
    return;
  }
  ASSERT_TRUE(m.has_value()) << "expected a solid";
  EXPECT_TRUE(m->IndicesValid());
  EXPECT_TRUE(ClosedByIndex(*m));
  // Flipping every triangle keeps all edges paired but makes the volume negative, so only this
  // line catches an inside-out solid.
  EXPECT_GT(m->Volume(), 0);
  if (c.vertices >= 0) EXPECT_EQ(static_cast<long>(m->NumVert()), c.vertices);
  if (c.triangles >= 0) EXPECT_EQ(static_cast<long>(m->NumTri()), c.triangles);
  if (c.box) {
    const auto lo = m->Min(), hi = m->Max();
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lo[k], (*c.box)[k], c.tolerance) << "min " << k;
      EXPECT_NEAR(hi[k], (*c.box)[k + 3], c.tolerance) << "max " << k;
    }
  }
  if (c.volume) EXPECT_NEAR(m->Volume(), *c.volume, c.tolerance);
}

// The move places the lower left corner, so a 20 by 20 square needs -10, -10 to be centred.
json Rect(const std::string& vid, double x, double y, double mx, double my) {
  return {{"vid", vid}, {"type", "rectangle"}, {"size", {{"x", x}, {"y", y}}},
          {"move", {{"x", mx}, {"y", my}}}};
}

json Disc(const std::string& vid, double d, int segments, double mx, double my) {
  return {{"vid", vid}, {"type", "circle"}, {"size", {{"diameter", d}, {"segments", segments}}},
          {"move", {{"x", mx}, {"y", my}}}};
}

json Merge(const std::string& vid, const json& unite, const json& subtract) {
  return {{"vid", vid}, {"type", "merge2d"}, {"union", unite}, {"subtract", subtract}};
}

}  // namespace sweepstest
