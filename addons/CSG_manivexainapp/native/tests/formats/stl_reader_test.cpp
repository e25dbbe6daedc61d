/*
 * Tests the STL reader on files made in memory, and the vertex keys by which it welds corners.
 * Lists of triangles are made from a cube, changed as a case needs, and written as binary or ASCII
 * bytes. Read passes these to the reader, captures what it prints and can hand back the solid.
 * Many tests compare the printed line in full, so its wording and numbers are part of the checked
 * behaviour.
 */
#include "import/stl_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vexamanifold {
namespace {

using Tri = std::array<std::array<float, 3>, 3>;

// A closed, outward cube of edge s with its corner at the origin: 12 triangles, 36 corners.
std::vector<Tri> CubeTriangles(float s = 10) {
  // Bits 0, 1 and 2 of the index choose x, y and z, so corner 6 (binary 110) is (0, s, s).
  auto c = [s](int i) {
    return std::array<float, 3>{float(i & 1) * s, float(i >> 1 & 1) * s, float(i >> 2 & 1) * s};
  };
  // The corner order makes each face point outwards: 0, 2, 3 runs (0,0,0), (0,s,0), (s,s,0), whose
  // cross product points to -z, away from the cube.
  const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  std::vector<Tri> tris;
  for (const auto& f : faces) tris.push_back({c(f[0]), c(f[1]), c(f[2])});
  return tris;
}

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& b, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(b, bits);
}

// Binary STL; declaredCount overrides the header's triangle count when given.
std::vector<uint8_t> BinaryStl(const std::vector<Tri>& tris, const char* header = "binary cube",
                               long declaredCount = -1) {
  std::vector<uint8_t> b(80, 0);
  // The header must fit in the 80 bytes reserved above, as the copy does not check its length.
  std::memcpy(b.data(), header, std::strlen(header));
  // Any negative value means the real count; other values let a test declare a count that the
  // records do not match.
  PutU32(b, declaredCount < 0 ? uint32_t(tris.size()) : uint32_t(declaredCount));
  for (const Tri& t : tris) {
    for (int i = 0; i < 3; ++i) PutF32(b, 0);  // normal, ignored
    for (const auto& v : t)
      for (float x : v) PutF32(b, x);
    // Two zero bytes close the record: 12 floats and these make 50 bytes, so 12 triangles give 84
    // + 600 = 684.
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

std::string AsciiStl(const std::vector<Tri>& tris) {
  std::string s = "solid cube\r\n";
  char line[128];
  for (const Tri& t : tris) {
    s += "  facet normal 0 0 0\r\n    outer loop\r\n";
    for (const auto& v : t) {
      // Nine significant digits bring a float back unchanged, so the ASCII and binary forms of a
      // list hold the same coordinates and fall into the same weld cells.
      std::snprintf(line, sizeof line, "\t  vertex %.9g %.9g %.9g\r\n", v[0], v[1], v[2]);
      s += line;
    }
    s += "    endloop\r\n  endfacet\r\n";
  }
  return s + "endsolid cube\r\n";
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Runs the reader and returns what it printed.
std::string Read(const std::vector<uint8_t>& bytes, kernel::Manifold* solid = nullptr) {
  // The capture has to start before the reader runs, and the flush puts buffered text into it
  // before it is collected. Captures of standard output cannot be nested, so a test must not call
  // this inside its own.
  testing::internal::CaptureStdout();
  kernel::Manifold m = StlBufferToManifold(bytes, 0);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  if (solid) *solid = m;
  return out;
}

// --- welding --------------------------------------------------------------------------

TEST(StlWelding, KeysFollowTheGridNotTheDistance) {
  struct Case {
    float a, b;
    bool same;
  } cases[] = {
      {0.0f, 0.000004f, true},       // both round to cell 0
      {0.0f, 0.00001f, false},       // next cell
      {0.000004f, 0.000006f, false}, // 0.4 and 0.6 cells: rounding splits them
      {-0.000004f, 0.000004f, true}, // both round to 0
      {12.5f, 12.5f, true},
      {-3.000004f, -3.000006f, false},
  };
  // A cell is 0.00001 wide. The last case shows the split below zero: -3.000004 and -3.000006
  // scale to about -300000.4 and -300000.6, which round to -300000 and -300001.
  for (const Case& c : cases) {
    VertexKey ka, kb;
    ASSERT_TRUE(MakeVertexKey(c.a, 1, 2, &ka));
    ASSERT_TRUE(MakeVertexKey(c.b, 1, 2, &kb));
    EXPECT_EQ(ka == kb, c.same) << c.a << " vs " << c.b;
    // Equal keys must have equal hashes, or a hash table would miss a vertex it already holds.
    if (ka == kb) EXPECT_EQ(VertexKeyHash()(ka), VertexKeyHash()(kb));
  }
}

TEST(StlWelding, KeyRoundsHalvesAwayFromZero) {
  VertexKey k;
  // 1/64 scales to exactly 1562.5.
  ASSERT_TRUE(MakeVertexKey(0.015625f, -0.015625f, 1.0f, &k));
  // Rounding halves to even would give 1562 here, and adding 0.5 and taking the floor would give
  // -1562 for y.
  EXPECT_EQ(k.x, 1563);
  EXPECT_EQ(k.y, -1563);
  EXPECT_EQ(k.z, 100000);
}

TEST(StlWelding, HashUsesSignExtendedProducts) {
  VertexKeyHash h;
  EXPECT_EQ(h(VertexKey{1, 2, 3}), size_t(int64_t(73856093) ^ int64_t(2 * 19349663) ^ int64_t(3 * 83492791)));
  // With negative keys the products must be formed as signed 64-bit values: a 32-bit product
  // widened without its sign would have different high bits.
  const int64_t expected = (int64_t(-1) * 73856093) ^ (int64_t(0) * 19349663) ^ (int64_t(-7) * 83492791);
  EXPECT_EQ(h(VertexKey{-1, 0, -7}), size_t(expected));
  // The extreme keys must not overflow in the products.
  EXPECT_NO_FATAL_FAILURE(h(VertexKey{INT32_MIN, INT32_MAX, INT32_MIN}));
}

TEST(StlWelding, CoordinatesWithoutKeyAreRefused) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float v;
    bool keyed;
  } cases[] = {
      {21474.8f, true},   {-21474.8f, true},   {21474.84f, false}, {-21474.84f, false},
      {30000.0f, false},  {3.0e38f, false},    {inf, false},       {-inf, false},
      {nan, false},       {0.0f, true},
  };
  for (const Case& c : cases) {
    // A refused coordinate must leave the key as it was. The bad value is in y, so a key written
    // one field at a time would show up with x already at 100000.
    VertexKey k{7, 7, 7};
    EXPECT_EQ(MakeVertexKey(1, c.v, 1, &k), c.keyed) << c.v;
    if (!c.keyed) EXPECT_EQ(k, (VertexKey{7, 7, 7}));
  }
}

// --- files that are read --------------------------------------------------------------

TEST(StlReader, BinaryCubeWeldsTo8Vertices) {
  kernel::Manifold solid;
  EXPECT_EQ(Read(BinaryStl(CubeTriangles()), &solid),
            "[Manivexa STL] OK: 12 tris -> 8 verts (dedup) -> manifold\n");
  ASSERT_FALSE(solid.IsEmpty());
  EXPECT_EQ(solid.NumTri(), 12u);
  EXPECT_EQ(solid.NumVert(), 8u);
  EXPECT_NEAR(solid.Volume(), 1000.0, 1e-9);
  kernel::Box box = solid.BoundingBox();
  // The corners are compared exactly: welding must keep the coordinates of the file and not
  // replace them by rounded ones.
  EXPECT_EQ(box.min, kernel::vec3(0, 0, 0));
  EXPECT_EQ(box.max, kernel::vec3(10, 10, 10));
}

TEST(StlReader, AsciiCubeWithCrLfAndTabs) {
  kernel::Manifold solid;
  EXPECT_EQ(Read(Bytes(AsciiStl(CubeTriangles())), &solid),
            "[Manivexa STL] OK (ASCII): 12 tris, 8 verts (dedup) -> manifold\n");
  ASSERT_FALSE(solid.IsEmpty());
  EXPECT_NEAR(solid.Volume(), 1000.0, 1e-9);
}

TEST(StlReader, NearlyCoincidentCornersWeld) {
  // Every corner written once exactly and otherwise 0.000004 off: still 8 vertices.
  std::vector<Tri> tris = CubeTriangles(1);
  // Every second triangle moves by 0.4 of a cell: 1.000004 scales to about 100000.4 and rounds to
  // 100000, the same key as 1.
  for (size_t t = 1; t < tris.size(); t += 2)
    for (auto& v : tris[t])
      for (float& x : v) x += 0.000004f;
  EXPECT_EQ(Read(BinaryStl(tris)), "[Manivexa STL] OK: 12 tris -> 8 verts (dedup) -> manifold\n");
}

TEST(StlReader, AsciiSkipsShortAndBrokenVertexLines) {
  std::string text = AsciiStl(CubeTriangles());
  const size_t firstFacet = text.find("  facet");
  // None of these may count as a vertex, and none may be read past its end.
  text.insert(firstFacet, "vertex\nvertex \n  vertex 1 2\nvertex1 2 3\nvertex a b c\n");
  // Two vertices do not make a triangle, so the line must still report 12 triangles, and 8
  // vertices without these two.
  text += "vertex 1 1 1\nvertex 2 2 2";  // two leftovers, the last without a line feed
  kernel::Manifold solid;
  EXPECT_EQ(Read(Bytes(text), &solid),
            "[Manivexa STL] OK (ASCII): 12 tris, 8 verts (dedup) -> manifold\n");
  EXPECT_FALSE(solid.IsEmpty());
}

// The word "solid" at the start decides the format, even for binary data. No vertex lines are
// found, so the reader reports 0 triangles and gives an empty solid, without calling it a failure.
TEST(StlReader, BinaryWithSolidHeaderIsReadAsAsciiAndGivesNothing) {
  kernel::Manifold solid;
  EXPECT_EQ(Read(BinaryStl(CubeTriangles(), "solid but binary"), &solid),
            "[Manivexa STL] OK (ASCII): 0 tris, 0 verts (dedup) -> manifold\n");
  EXPECT_TRUE(solid.IsEmpty());
}

TEST(StlReader, ReportsTheWeldedVertices) {
  // Two cubes sharing one corner: 15 welded vertices, which the line reports, though the
  // solid holds the shared corner once per cube.
  std::vector<Tri> tris = CubeTriangles(1);
  // Each triangle is taken by value so that it can be moved by 1 on every axis; the second cube
  // then meets the first only at (1, 1, 1), and 8 + 8 - 1 = 15.
  for (Tri t : CubeTriangles(1)) {
    for (auto& v : t)
      for (float& x : v) x += 1;
    tris.push_back(t);
  }
  kernel::Manifold solid;
  EXPECT_EQ(Read(BinaryStl(tris), &solid), "[Manivexa STL] OK: 24 tris -> 15 verts (dedup) -> manifold\n");
  EXPECT_EQ(solid.NumVert(), 16u);
  EXPECT_EQ(Read(Bytes(AsciiStl(tris))), "[Manivexa STL] OK (ASCII): 24 tris, 15 verts (dedup) -> manifold\n");
}

// A corner written 0.4 of a cell off in three facets and 0.6 off in the other three falls
// into two cells: the cube stays open, however close the two copies are.
TEST(StlReader, CornerSplitAcrossCellsStaysOpen) {
  std::vector<Tri> tris = CubeTriangles();
  // Six of the twelve triangles use the corner at the origin. The first three get 0.000004, which
  // is cell 0, and the rest 0.000006, which is cell 1, so there are 9 vertices instead of 8.
  int seen = 0;
  for (Tri& t : tris)
    for (auto& v : t)
      if (v[0] == 0 && v[1] == 0 && v[2] == 0) v[0] = seen++ < 3 ? 0.000004f : 0.000006f;
  ASSERT_EQ(seen, 6);
  kernel::Manifold solid;
  EXPECT_EQ(Read(BinaryStl(tris), &solid),
            "[Manivexa STL] FAILED: Manifold status=2 (NotManifold), numVert=9, numTri=12, "
            "size=684 bytes, triCount=12\n");
  EXPECT_TRUE(solid.IsEmpty());
  // The ASCII size depends on how the numbers print, so it is taken from the text instead of being
  // written out.
  const std::string text = AsciiStl(tris);
  EXPECT_EQ(Read(Bytes(text), &solid),
            "[Manivexa STL] FAILED (ASCII): Manifold status=2 (NotManifold), numVert=9, "
            "numTri=12, size=" + std::to_string(text.size()) + " bytes\n");
  EXPECT_TRUE(solid.IsEmpty());
}

TEST(StlReader, DegenerateTrianglesAreKeptForTheKernel) {
  std::vector<Tri> tris = CubeTriangles();
  // The line counts this triangle, as 13, because the reader passes it on; the finished solid has
  // only the cube's 12.
  tris.push_back({tris[0][0], tris[0][0], tris[0][1]});  // two equal corners
  kernel::Manifold solid;
  EXPECT_EQ(Read(BinaryStl(tris), &solid),
            "[Manivexa STL] OK: 13 tris -> 8 verts (dedup) -> manifold\n");
  EXPECT_EQ(solid.NumTri(), 12u);
}

TEST(StlReader, OpenMeshReportsTheKernelStatus) {
  std::vector<Tri> tris = CubeTriangles();
  // One triangle less opens the cube, but its corners are all used by others, so numVert stays 8.
  // The size is 84 + 11 x 50 = 634.
  tris.pop_back();
  kernel::Manifold solid;
  EXPECT_EQ(Read(BinaryStl(tris), &solid),
            "[Manivexa STL] FAILED: Manifold status=2 (NotManifold), numVert=8, numTri=11, "
            "size=634 bytes, triCount=11\n");
  EXPECT_TRUE(solid.IsEmpty());
  // The empty solid still carries the reason, so a caller can tell a failed build from a file
  // without triangles.
  EXPECT_EQ(solid.GetStatus(), kernel::Status::NotManifold);

  std::string text = AsciiStl(tris);
  EXPECT_EQ(Read(Bytes(text), &solid),
            "[Manivexa STL] FAILED (ASCII): Manifold status=2 (NotManifold), numVert=8, "
            "numTri=11, size=" + std::to_string(text.size()) + " bytes\n");
  EXPECT_TRUE(solid.IsEmpty());
}

// Cubes of side 1 moved by each offset, one after the other in one file.
std::vector<Tri> UnitCubesAt(const std::vector<std::array<float, 3>>& offsets) {
  std::vector<Tri> tris;
  for (const auto& o : offsets)
    for (Tri t : CubeTriangles(1)) {
      for (auto& v : t)
        for (int a = 0; a < 3; ++a) v[a] += o[a];
      tris.push_back(t);
    }
  return tris;
}

// Shells that touch along an edge or a face, or repeat, once welded give the region they
// enclose, and the line says how it was made; in ASCII alike.
TEST(StlReader, TouchingOrRepeatedShellsGiveTheirUnion) {
  // A shared face is two triangles in each cube, facing opposite ways, so two pairs cancel and one
  // shell is left. A shared edge has four faces and splits the mesh into two shells. In the
  // repeated cube all 12 x 3 / 2 = 18 edges have four faces, and the union counts the volume once:
  // 1, not 2.
  struct Case {
    const char* name;
    std::vector<Tri> tris;
    const char* how;
    double volume;
  } cases[] = {
      {"FaceShared", UnitCubesAt({{0, 0, 0}, {1, 0, 0}}), "1 shell (2 pairs of opposite faces dropped)", 2},
      {"EdgeShared", UnitCubesAt({{0, 0, 0}, {1, 1, 0}}), "2 shells (split at 1 edges of more than two faces)", 2},
      {"Repeated", UnitCubesAt({{0, 0, 0}, {0, 0, 0}}), "2 shells (split at 18 edges of more than two faces)", 1},
      // 1e-7 apart: the weld joins the near faces, as though they were one.
      {"ApartBy1e7", UnitCubesAt({{0, 0, 0}, {1.0000001f, 0, 0}}), "1 shell (2 pairs of opposite faces dropped)", 2},
  };
  for (const Case& c : cases) {
    for (bool ascii : {false, true}) {
      kernel::Manifold solid;
      const std::string line = Read(ascii ? Bytes(AsciiStl(c.tris)) : BinaryStl(c.tris), &solid);
      EXPECT_NE(line.find(std::string(c.how) + ", united -> manifold\n"), std::string::npos) << c.name << ": " << line;
      // Searching backwards from position 0 matches only at the start, so this checks the prefix.
      EXPECT_EQ(line.rfind(ascii ? "[Manivexa STL] OK (ASCII): " : "[Manivexa STL] OK: ", 0), 0u) << line;
      ASSERT_FALSE(solid.IsEmpty()) << c.name;
      EXPECT_NEAR(solid.Volume(), c.volume, 1e-6) << c.name;
    }
  }
}

// --- rejected files -------------------------------------------------------------------

std::vector<Tri> CubeWithCorner(float x, float y, float z) {
  std::vector<Tri> tris = CubeTriangles();
  // Only one triangle gets the new corner, so the messages below must name triangle 5.
  tris[5][1] = {x, y, z};
  return tris;
}

TEST(StlReader, RejectedInputPrintsOneLineAndGivesTheEmptySolid) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<uint8_t> nineOfTen = BinaryStl(CubeTriangles(), "x", 10);
  // Ten triangles are declared but nine records are kept: 84 + 450 = 534 bytes, where 584 are
  // needed.
  nineOfTen.resize(84 + 9 * 50);
  // The size needed for this count is 4294967295 x 50 + 84 = 214748364834, which takes 64 bits. In
  // 32 bits it would wrap to 34, and the 134 bytes here would seem enough.
  std::vector<uint8_t> hugeCount = BinaryStl({CubeTriangles()[0]}, "x", 0xFFFFFFFFL);
  std::string hugeAscii = AsciiStl(CubeWithCorner(7, 7, 7));
  // The corner 7 7 7 is chosen because no other vertex line has it. 1e300 is a valid number but
  // too large for a float, so it arrives as infinity.
  hugeAscii.replace(hugeAscii.find("vertex 7 7 7"), 12, "vertex 7 7 1e300");

  // Fewer than 84 bytes are refused whatever the format, hence the two cases of 83. Text that does
  // not start with "solid" is taken as binary: its four count bytes "aaaa" are 0x61616161, or
  // 1633771873 triangles, which would need 81688593734 bytes.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string line;
  } cases[] = {
      {"empty", {}, "[Manivexa STL] REJECTED: buffer too small (0 bytes)\n"},
      {"83 binary bytes", std::vector<uint8_t>(83, 1),
       "[Manivexa STL] REJECTED: buffer too small (83 bytes)\n"},
      {"83 ASCII bytes", Bytes("solid " + std::string(77, 'x')),
       "[Manivexa STL] REJECTED: buffer too small (83 bytes)\n"},
      {"9 of 10 records", nineOfTen,
       "[Manivexa STL] REJECTED: binary size mismatch (534 < 584 expected for 10 tris)\n"},
      {"count near 2^32", hugeCount,
       "[Manivexa STL] REJECTED: binary size mismatch (134 < 214748364834 expected for "
       "4294967295 tris)\n"},
      {"text that is not STL", Bytes(std::string(100, 'a')),
       "[Manivexa STL] REJECTED: binary size mismatch (100 < 81688593734 expected for "
       "1633771873 tris)\n"},
      {"beyond the key range", BinaryStl(CubeWithCorner(30000, 0, 10)),
       "[Manivexa STL] REJECTED: vertex (30000, 0, 10) of triangle 5 is not finite or beyond "
       "+-21474.83647\n"},
      {"NaN", BinaryStl(CubeWithCorner(0, nan, 10)),
       "[Manivexa STL] REJECTED: vertex (0, nan, 10) of triangle 5 is not finite or beyond "
       "+-21474.83647\n"},
      {"infinity", BinaryStl(CubeWithCorner(0, 0, -inf)),
       "[Manivexa STL] REJECTED: vertex (0, 0, -inf) of triangle 5 is not finite or beyond "
       "+-21474.83647\n"},
      {"ASCII beyond float", Bytes(hugeAscii),
       "[Manivexa STL] REJECTED: vertex (7, 7, inf) of triangle 5 is not finite or beyond "
       "+-21474.83647\n"},
  };
  for (const Case& c : cases) {
    kernel::Manifold solid;
    // Starts with other text to show that the reader replaces it and does not append.
    std::string why = "stale";
    testing::internal::CaptureStdout();
    solid = StlBufferToManifold(c.bytes, 0, &why);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.what;
    EXPECT_TRUE(solid.IsEmpty()) << c.what;
    // The caller is told the same words, as the reason the file gives nothing.
    EXPECT_EQ("[Manivexa STL] " + why + "\n", c.line) << c.what;
  }
}

TEST(StlReader, NullBufferIsRejected) {
  testing::internal::CaptureStdout();
  // With a null pointer the given length of 500 is not believed: the message says 0 bytes.
  kernel::Manifold m = StlBufferToManifold(nullptr, 500, 0);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[Manivexa STL] REJECTED: buffer too small (0 bytes)\n");
  EXPECT_TRUE(m.IsEmpty());
}

}  // namespace
}  // namespace vexamanifold
