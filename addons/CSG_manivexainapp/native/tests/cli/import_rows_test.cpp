// STL meshes whose shells touch, overlap or repeat once welded, and STL meshes that give no
// solid, through the tool: the rows of import_rows.json, with manifold-3d's volume and
// surface area of the region they enclose, or what the engine must say.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "mesh_reply.h"
#include "shared_documents.h"
#include "tool_runner.h"

namespace clitest {
namespace {

using nlohmann::json;

// Each triangle adds half the length of the cross product of two of its edges. That length has no
// sign, so flipWinding plays no part. The corners are read from props without a range check, which
// is why the test asserts IndicesValid before it calls this.
double SurfaceArea(const DecodedMesh& m) {
  double area = 0;
  for (size_t t = 0; t < m.NumTri(); ++t) {
    double p[3][3];
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) p[k][a] = m.props[m.indices[t * 3 + k] * m.numProp + a];
    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    area += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  }
  return area;
}

struct Row {
  json row;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.row.at("name").get<std::string>(); }

class ImportTable : public ::testing::TestWithParam<Row> {};

// A row is one of three kinds, told apart by its keys: `fails` wants exit code 1 and a message,
// `empty` wants exit code 0 and a note on stderr, and other rows want a mesh that is measured.
TEST_P(ImportTable, BuildWhatManifoldBuildsOrSayWhyNot) {
  const json& row = GetParam().row;
  // The document travels as text inside the request, so it is dumped once on its own and again as
  // part of the request.
  const json req = {{"jsonStr", ImportRowDocument(row).dump()}, {"vid", row.at("vid")}, {"segments", 32}, {"wantColors", false}};
  const RunResult r = RunTool({"build"}, req.dump(), 120);
  // Checked before the exit code, so that a crash is not taken for a reported failure.
  ASSERT_EQ(r.signal, 0) << r.err;
  if (row.contains("fails")) {
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find(row.at("fails").get<std::string>()), std::string::npos) << r.err;
    return;
  }
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json reply = json::parse(r.out);
  if (row.contains("empty")) {
    // The whole reply is compared, so an extra key beside `empty` fails the row too.
    EXPECT_EQ(reply, json({{"empty", true}}));
    EXPECT_NE(r.err.find(row.at("stderr").get<std::string>()), std::string::npos) << r.err;
    return;
  }
  ASSERT_FALSE(reply.contains("empty")) << r.err;
  const DecodedMesh m = DecodeMeshReply(reply);
  // An assertion that ends the test, since the measures below use the indices to address props.
  ASSERT_TRUE(m.IndicesValid());
  EXPECT_TRUE(m.IsClosed());
  EXPECT_TRUE(m.IsUncrossedByPosition());
  // The volume is signed, so a mesh of the right shape turned inside out fails here, while its
  // area would still match.
  EXPECT_NEAR(m.Volume(), row.at("volume").get<double>(), 1e-6);
  EXPECT_NEAR(SurfaceArea(m), row.at("area").get<double>(), 1e-4);
}

std::vector<Row> AllRows() {
  std::vector<Row> out;
  for (const json& row : ImportRows()) out.push_back({row});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rows, ImportTable, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return ImportRowName(info.param.row); });

}  // namespace
}  // namespace clitest
