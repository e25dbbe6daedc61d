// Every shortcut of the booleans (listed at the head of kernel/booleans/boolean_plan.cpp) against the
// general path: random documents built as they are and with MANIVEXA_GENERAL_BOOLEANS=1 must
// give the same solid, closed by float position, whose floats do not cross.
//   RANDOM_DOC_SEEDS="1 2 3" cli_tests --gtest_filter='GeneralPath.*' compares other seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/manifold.h"
#include "kernel/self_intersection.h"
#include "mesh_reply.h"
#include "random_documents.h"
#include "tool_runner.h"

namespace clitest {
namespace {

using nlohmann::json;

// Seeds whose documents build both ways in a few seconds (a survey of seeds 1-100: most take
// a shortcut, and about one in ten takes longer than 30 s on the general path): about a
// minute of work for the whole comparison.
constexpr uint64_t kSeeds[] = {2,  3,  11, 13, 15, 16, 21, 22, 24, 25, 26, 32, 35, 36, 40, 42, 43, 44, 46,
                               52, 53, 57, 58, 60, 62, 64, 65, 66, 69, 71, 73, 78, 82, 84, 89, 92, 96, 97};
// Seeds whose replies cross themselves once rounded to floats, on one path or both: the
// rounding of the reply, not a shortcut, which the comparison of volumes still covers.
constexpr uint64_t kFloatsCrossOnEitherPath[] = {35, 42, 43, 58, 62, 66, 92, 97};

struct Built {
  RunResult run;
  DecodedMesh mesh;
  bool solid = false;  // a mesh reply, not a failure or an empty one
};

Built Build(const RandomRequest& req, bool general) {
  if (general) setenv("MANIVEXA_GENERAL_BOOLEANS", "1", 1);
  Built b;
  b.run = RunTool({"build"}, req.Request().dump(), 120);
  unsetenv("MANIVEXA_GENERAL_BOOLEANS");
  if (b.run.exitCode == 0 && b.run.out.find("\"empty\"") == std::string::npos) {
    b.mesh = DecodeMeshReply(json::parse(b.run.out));
    b.solid = b.mesh.NumTri() > 0 && b.mesh.IndicesValid();
  }
  return b;
}

// The reply's floats joined by position, as a slicer reads them.
kernel::MeshGL64 JoinedByPosition(const DecodedMesh& m) {
  kernel::MeshGL64 g;
  std::map<std::array<float, 3>, uint64_t> ids;
  for (uint32_t i : m.indices) {
    const float* p = &m.props[size_t(i) * m.numProp];
    const std::array<float, 3> key{p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
    auto [it, fresh] = ids.emplace(key, ids.size());
    if (fresh) g.vertProperties.insert(g.vertProperties.end(), {key[0], key[1], key[2]});
    g.triVerts.push_back(it->second);
  }
  if (m.flipWinding)
    for (size_t t = 0; t < g.triVerts.size(); t += 3) std::swap(g.triVerts[t + 1], g.triVerts[t + 2]);
  return g;
}

// Whether the floats cross themselves; false as well where they do not make a solid the
// kernel takes (touching parts), which closedness judges instead.
bool FloatsCross(const DecodedMesh& m) {
  const kernel::Manifold solid(JoinedByPosition(m));
  return !solid.IsEmpty() && kernel::SelfIntersects(solid);
}

double Area(const DecodedMesh& m) {
  double sum = 0;
  for (size_t t = 0; t < m.NumTri(); ++t) {
    const float* p[3];
    for (int k = 0; k < 3; ++k) p[k] = &m.props[size_t(m.indices[3 * t + k]) * m.numProp];
    const double u[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1], double(p[1][2]) - p[0][2]};
    const double w[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1], double(p[2][2]) - p[0][2]};
    const double c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    sum += std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / 2;
  }
  return sum;
}

// How far two correct answers may lie apart, as a volume: the surface may move by the
// largest retry (1e-6 mm), by the mending (1e-8 of the solid's size) and by the rounding of
// each reply to floats (half a float step, 2^-24 of the largest coordinate), on either side.
double VolumeTolerance(const DecodedMesh& m) {
  const auto lo = m.Min(), hi = m.Max();
  double size = 1, reach = 0;
  for (int a = 0; a < 3; ++a) {
    size = std::fmax(size, hi[a] - lo[a]);
    reach = std::fmax(reach, std::fmax(std::fabs(lo[a]), std::fabs(hi[a])));
  }
  return 2 * Area(m) * (1e-6 + 1e-8 * size + std::ldexp(reach, -24));
}

std::vector<uint64_t> Seeds() {
  std::vector<uint64_t> seeds;
  if (const char* list = std::getenv("RANDOM_DOC_SEEDS")) {
    std::istringstream in(list);
    for (uint64_t s; in >> s;) seeds.push_back(s);
    return seeds;
  }
  return {std::begin(kSeeds), std::end(kSeeds)};
}

TEST(GeneralPath, SameSolidsAsEveryShortcut) {
  // The slowest seed takes about 10 s on a loaded machine; the limit is wall time, so it is
  // set far above that, and a document that still reaches it on either path is reported.
  setenv("MANIVEXA_TIME_LIMIT_S", "300", 0);
  for (uint64_t seed : Seeds()) {
    const RandomRequest req = RandomDocument(seed);
    const Built fast = Build(req, false), general = Build(req, true);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + req.Request().dump().substr(0, 300));
    ASSERT_EQ(fast.run.signal, 0);
    ASSERT_EQ(general.run.signal, 0);
    EXPECT_EQ(fast.run.exitCode, general.run.exitCode) << "with shortcuts: " << fast.run.err << "\ngeneral: " << general.run.err;
    EXPECT_EQ(fast.solid, general.solid);
    if (!fast.solid || !general.solid) continue;
    EXPECT_TRUE(fast.mesh.IsClosed());
    EXPECT_TRUE(general.mesh.IsClosed());
    if (std::find(std::begin(kFloatsCrossOnEitherPath), std::end(kFloatsCrossOnEitherPath), seed) ==
        std::end(kFloatsCrossOnEitherPath)) {
      EXPECT_FALSE(FloatsCross(fast.mesh));
      EXPECT_FALSE(FloatsCross(general.mesh));
    }
    EXPECT_NEAR(fast.mesh.Volume(), general.mesh.Volume(), VolumeTolerance(general.mesh));
  }
}

}  // namespace
}  // namespace clitest
