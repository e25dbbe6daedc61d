// Meshes whose shells touch or repeat once their vertices are joined, split into closed
// shells at their edges of more than two faces.
#include "kernel/shell_split.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mesh_checks.h"

namespace {

using kernel::MeshGL;

// Unit cubes at the given corners in one mesh, their vertices joined by position (as the
// STL weld joins them), faces in the order of the cubes.
MeshGL Cubes(const std::vector<std::array<float, 3>>& at, bool dropLastFace = false) {
  const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  MeshGL m;
  auto index = [&](float x, float y, float z) {
    for (size_t i = 0; i < m.vertProperties.size(); i += 3)
      if (m.vertProperties[i] == x && m.vertProperties[i + 1] == y && m.vertProperties[i + 2] == z)
        return static_cast<uint32_t>(i / 3);
    m.vertProperties.insert(m.vertProperties.end(), {x, y, z});
    return static_cast<uint32_t>(m.vertProperties.size() / 3 - 1);
  };
  for (const auto& c : at)
    for (const auto& f : faces)
      for (int k : f) index(c[0] + float(k & 1), c[1] + float(k >> 1 & 1), c[2] + float(k >> 2 & 1));
  for (size_t n = 0; n < at.size(); ++n)
    for (const auto& f : faces)
      for (int k : f) {
        const auto& c = at[n];
        m.triVerts.push_back(index(c[0] + float(k & 1), c[1] + float(k >> 1 & 1), c[2] + float(k >> 2 & 1)));
      }
  if (dropLastFace) m.triVerts.resize(m.triVerts.size() - 3);
  return m;
}

TEST(ShellSplit, TouchingAndRepeatedShellsComeApartClosed) {
  struct Case {
    const char* name;
    MeshGL mesh;
    size_t shells, splitEdges, foldedPairs;
    double volume;  // of the shells together
  } cases[] = {
      // The shared face's triangles face each other: they go, and what is left is one box.
      {"FaceShared", Cubes({{0, 0, 0}, {1, 0, 0}}), 1, 0, 2, 2},
      {"EdgeShared", Cubes({{0, 0, 0}, {1, 1, 0}}), 2, 1, 0, 2},
      {"Repeated", Cubes({{0, 0, 0}, {0, 0, 0}}), 2, 18, 0, 2},
      // Six edges of four faces through the middle, where all four cubes meet.
      {"Checkerboard", Cubes({{0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}}), 4, 6, 0, 4},
  };
  for (const Case& c : cases) {
    // Whole, the mesh is no solid: its edges of four faces are what the split is for.
    EXPECT_EQ(kernel::Manifold(c.mesh).GetStatus(), kernel::Status::NotManifold) << c.name;
    const kernel::ShellSplit s = kernel::SplitIntoShells(c.mesh);
    ASSERT_EQ(s.status, kernel::Status::NoError) << c.name;
    EXPECT_EQ(s.shells.size(), c.shells) << c.name;
    EXPECT_EQ(s.splitEdges, c.splitEdges) << c.name;
    EXPECT_EQ(s.foldedPairs, c.foldedPairs) << c.name;
    double volume = 0;
    for (const kernel::Manifold& shell : s.shells) {
      EXPECT_TRUE(kernel_test::IsClosed(shell)) << c.name;
      EXPECT_GT(shell.Volume(), 0) << c.name << ": each shell bounds its own wedge, outward";
      volume += shell.Volume();
    }
    EXPECT_NEAR(volume, c.volume, 1e-12) << c.name;
  }
}

// Shells that meet in one corner share no edge to split at, but each shell is numbered on
// its own and must come with its own copy of that corner.
TEST(ShellSplit, ShellsMeetingInACornerEachTakeTheCorner) {
  const kernel::ShellSplit s = kernel::SplitIntoShells(Cubes({{0, 0, 0}, {1, 1, 1}}));
  ASSERT_EQ(s.status, kernel::Status::NoError);
  ASSERT_EQ(s.shells.size(), 2u);
  EXPECT_EQ(s.splitEdges, 0u);
  for (const kernel::Manifold& shell : s.shells) {
    EXPECT_TRUE(kernel_test::IsClosed(shell));
    EXPECT_EQ(shell.NumVert(), 8u);
    EXPECT_NEAR(shell.Volume(), 1, 1e-12);
  }
}

TEST(ShellSplit, AnOpenSurfaceStaysRefused) {
  const kernel::ShellSplit s = kernel::SplitIntoShells(Cubes({{0, 0, 0}, {1, 1, 0}}, true));
  EXPECT_EQ(s.status, kernel::Status::NotManifold);
  EXPECT_TRUE(s.shells.empty());
  EXPECT_EQ(s.openEdges, 3u);
}

}  // namespace
