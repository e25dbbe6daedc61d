/*
 * Reduces a solid to extents, volume, closedness and a triangle count, and compares those with a
 * table case. One path reads a solid already in memory; the other runs the tool's build command as
 * a process and measures the mesh decoded from its reply. ExpectCase takes the second path. Both
 * start from a default record that counts as empty and fill it only once there is something to
 * measure.
 */
#include "solid_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "mesh_reply.h"
#include "tool_runner.h"

namespace solidtest {

Measured Measure(const kernel::Manifold& solid) {
  Measured m;
  if (solid.IsEmpty()) return m;
  m.empty = false;
  const kernel::Box b = solid.BoundingBox();
  m.min = {b.min.x, b.min.y, b.min.z};
  m.max = {b.max.x, b.max.y, b.max.z};
  m.volume = solid.Volume();
  m.closed = true;  // the kernel only holds closed, oriented meshes
  m.triangles = solid.NumTri();
  return m;
}

namespace {

// Every edge is met once in each direction, by vertex index. (By position the reply can
// hold vertices one rounding step apart in double that coincide in single precision.)
bool ClosedByIndex(const clitest::DecodedMesh& mesh) {
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (size_t t = 0; t < mesh.NumTri(); ++t)
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = mesh.indices[3 * t + e], b = mesh.indices[3 * t + (e + 1) % 3];
      if (a == b) return false;
      // Opposite directions cancel: a triangle running 2 to 5 adds one to {2, 5}, its neighbour
      // running 5 to 2 takes one away.
      if (a < b) ++edges[{a, b}];
      else --edges[{b, a}];
    }
  for (const auto& [edge, count] : edges)
    if (count != 0) return false;
  return !edges.empty();
}

}  // namespace

Measured BuildWithTool(const std::vector<json>& objects, const std::string& vid,
                       std::optional<int> segments) {
  json request = {{"jsonStr", json{{"objects", json(objects)}}.dump()}, {"vid", vid}};
  // Tests presence, not value, so an explicit 0 is still sent.
  if (segments) request["segments"] = *segments;
  const clitest::RunResult r = clitest::RunTool({"build"}, request.dump());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Measured m;
  if (r.exitCode != 0) return m;
  const json reply = json::parse(r.out);
  if (reply.value("empty", false)) return m;
  const clitest::DecodedMesh mesh = clitest::DecodeMeshReply(reply);
  m.empty = mesh.NumTri() == 0;
  m.min = mesh.Min();
  m.max = mesh.Max();
  m.volume = mesh.Volume();
  m.closed = mesh.IndicesValid() && ClosedByIndex(mesh);
  m.triangles = mesh.NumTri();
  return m;
}

void ExpectCase(const SolidCase& c) {
  SCOPED_TRACE(c.name);
  const Measured m = BuildWithTool(c.objects, c.vid, c.segments);
  // A mismatch ends the check here, before extents of an empty record are compared.
  ASSERT_EQ(m.empty, c.empty);
  if (c.empty) return;
  EXPECT_TRUE(m.closed);
  EXPECT_GT(m.volume, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(m.min[k], c.min[k], 1e-4) << "min " << k;
    EXPECT_NEAR(m.max[k], c.max[k], 1e-4) << "max " << k;
  }
  EXPECT_NEAR(m.volume, c.volume, std::abs(c.volume) * c.volumeTolerance);
}

// Sums n triangles of area r * r * sin(2 pi / n) / 2: r = 1, height 1 and n = 4 give 2.
double PrismVolume(double r, double height, int n) {
  const double pi = std::acos(-1.0);
  return 0.5 * n * r * r * std::sin(2 * pi / n) * height;
}

}  // namespace solidtest
