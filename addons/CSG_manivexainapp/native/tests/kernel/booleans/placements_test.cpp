// Placed copies: equal maps are found within the tolerance and across composed turns, a
// union of a solid's own copies is that solid, and the time limit names the step it stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "booleans/boolean_stages.h"
#include "kernel/cross_section.h"
#include "kernel/manifold.h"
#include "solids/mesh_data.h"
#include "booleans/placements.h"

namespace {

using kernel::Manifold;
using kernel::mat3x4;
using kernel::OpType;
using kernel::Placement;

mat3x4 Moved(double x, double y, double z) {
  mat3x4 m;
  m.m[0][3] = x, m.m[1][3] = y, m.m[2][3] = z;
  return m;
}

mat3x4 TurnedZ(double deg) {
  mat3x4 m;
  m.m[0][0] = kernel::cosd(deg), m.m[0][1] = -kernel::sind(deg);
  m.m[1][0] = kernel::sind(deg), m.m[1][1] = kernel::cosd(deg);
  return m;
}

TEST(Placements, EqualMapsOfOneBaseAreFound) {
  const auto a = Manifold::Cube().Data(), b = Manifold::Cube().Data();
  const struct {
    const char* name;
    Placement first, second;
    bool equal;
  } cases[] = {
      {"same map", {a, Moved(5, 0, 0)}, {a, Moved(5, 0, 0)}, true},
      {"within the tolerance", {a, Moved(5, 0, 0)}, {a, Moved(5 + 1e-12, 0, 0)}, true},
      {"on both sides of a grid cell", {a, Moved(0.5e-6 - 1e-13, 0, 0)}, {a, Moved(0.5e-6 + 1e-13, 0, 0)}, true},
      {"a micrometre apart", {a, Moved(5, 0, 0)}, {a, Moved(5 + 1e-6, 0, 0)}, false},
      {"two turns or one", {a, kernel::Compose(TurnedZ(7.5), TurnedZ(7.5))}, {a, TurnedZ(15)}, true},
      {"turned the other way", {a, TurnedZ(7.5)}, {a, TurnedZ(-7.5)}, false},
      {"another base", {a, Moved(5, 0, 0)}, {b, Moved(5, 0, 0)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<size_t> first = kernel::FirstEqual({c.first, c.second});
    EXPECT_EQ(first[0], 0u);
    EXPECT_EQ(first[1], c.equal ? 0u : 1u);
  }
}

TEST(Placements, CopiesOfCopiesComposeAndCoincideOnce) {
  const Manifold p = Manifold::Cube({10, 10, 10}).Rotate(0, 0, 30);
  const Manifold row = Manifold::BatchBoolean({p, p.Translate({5, 0, 0})}, OpType::Add);
  ASSERT_EQ(row.Data()->placements.size(), 2u);
  // The row copied by its own spacing: its middle copies coincide, so it is a row of three.
  const Manifold twice = Manifold::BatchBoolean({row, row.Translate({5, 0, 0})}, OpType::Add);
  EXPECT_EQ(twice.Data()->placements.size(), 3u);
  const Manifold three = Manifold::BatchBoolean({p, p.Translate({5, 0, 0}), p.Translate({10, 0, 0})}, OpType::Add);
  EXPECT_NEAR(twice.Volume(), three.Volume(), 1e-9 * three.Volume());
  // A union that holds one of its own operands again is that union.
  const Manifold again = Manifold::BatchBoolean({row, p}, OpType::Add);
  EXPECT_EQ(again.Data(), row.Data());
  // New colours are new faces: the copies no longer describe them.
  const Manifold red = row.SetProperties(3, [](double* n, kernel::vec3, const double*) { n[0] = 1, n[1] = 0, n[2] = 0; });
  EXPECT_TRUE(red.Data()->placements.empty());
}

// Patterns that share some copies: each copy is united once, and the copies of a part are
// found among those of other solids, or not.
TEST(Placements, PatternsSharingCopies) {
  const Manifold p = Manifold::Cube({10, 10, 10}).Rotate(0, 0, 30);
  auto at = [&](double x) { return p.Translate({x, 0, 0}); };
  const Manifold ab = Manifold::BatchBoolean({at(0), at(5)}, OpType::Add);
  const Manifold bc = Manifold::BatchBoolean({at(5), at(10)}, OpType::Add);
  const Manifold abc = Manifold::BatchBoolean({at(0), at(5), at(10)}, OpType::Add);
  const Manifold far = at(40);
  const Manifold shared = Manifold::BatchBoolean({ab, bc, far}, OpType::Add);
  EXPECT_EQ(shared.Data()->placements.size(), 4u);
  EXPECT_NEAR(shared.Volume(), abc.Volume() + far.Volume(), 1e-9 * shared.Volume());
  const struct {
    const char* name;
    Manifold part;
    std::vector<Manifold> among;
    bool within;
  } cases[] = {
      {"itself", ab, {far, ab}, true},
      {"a copy of a pattern", at(5), {abc}, true},
      {"a pattern within a larger one", bc, {far, abc}, true},
      {"copies held by two solids", abc, {ab, bc}, true},
      {"one copy held by none", abc, {ab, far}, false},
      {"moved a micrometre", at(5 + 1e-6), {abc}, false},
      {"the same doubles made anew", Manifold::Cube({10, 10, 10}).Rotate(0, 0, 30), {abc}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kernel::CopiesAmong(c.part, c.among), c.within);
  }
}

// A solid less itself is nothing and meets itself in itself, at once: corefining a detailed
// solid with its own coincident faces would take seconds.
TEST(Placements, ASolidWithItself) {
  const Manifold row = Manifold::BatchBoolean(
      {Manifold::Sphere(5, 96), Manifold::Sphere(5, 96).Translate({4, 0, 0})}, OpType::Add);
  EXPECT_TRUE((row - row).IsEmpty());
  EXPECT_EQ((row ^ row).Data(), row.Data());
  EXPECT_TRUE((Manifold() - Manifold()).IsEmpty());
  // The same doubles made anew are another solid, corefined as such.
  const Manifold cube = Manifold::Cube({2, 2, 2});
  EXPECT_TRUE((cube - Manifold::Cube({2, 2, 2})).IsEmpty());
}

// A solid whose copies a union holds lies inside it: meeting the two is that solid, either
// way round, without a corefinement. A copy moved between two of the union's copies is met
// as usual: the corners of the turned cubes leave notches between them.
TEST(Placements, ASolidMeetsAUnionHoldingIt) {
  const Manifold p = Manifold::Cube({10, 10, 10}).Rotate(0, 0, 30);
  const Manifold row = Manifold::BatchBoolean({p, p.Translate({5, 0, 0}), Manifold::Sphere(3, 24)}, OpType::Add);
  EXPECT_EQ((p ^ row).Data(), p.Data());
  EXPECT_EQ((row ^ p).Data(), p.Data());
  const Manifold off = p.Translate({2.5, 0, 0});
  const Manifold met = off ^ row;
  EXPECT_NE(met.Data(), off.Data());
  EXPECT_LT(met.Volume(), off.Volume() - 1e-6);
  EXPECT_GT(met.Volume(), 0.9 * off.Volume());
}

// Less a union that holds its copies, a solid is nothing, at once. A copy moved between two
// of the union's copies keeps the notches the turned cubes leave: what the cut leaves and
// what the union meets of it make up the copy.
TEST(Placements, ASolidLessAUnionHoldingIt) {
  const Manifold p = Manifold::Cube({10, 10, 10}).Rotate(0, 0, 30);
  const Manifold row = Manifold::BatchBoolean({p, p.Translate({5, 0, 0}), Manifold::Sphere(3, 24)}, OpType::Add);
  for (const Manifold& held : {p, p.Translate({5, 0, 0})}) EXPECT_TRUE((held - row).IsEmpty());
  const Manifold off = p.Translate({2.5, 0, 0});
  const Manifold left = off - row;
  EXPECT_GT(left.Volume(), 1e-6);
  EXPECT_NEAR(left.Volume() + (off ^ row).Volume(), off.Volume(), 1e-6 * off.Volume());
}

TEST(TimeLimit, NamesTheStepThatStopped) {
  const kernel::Polygons square{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  const struct {
    const char* step;
    std::function<void()> run;
  } cases[] = {
      {"extrusion stopped", [&] { Manifold::Extrude(square, 1); }},
      {"2D boolean stopped",
       [] { kernel::CrossSection::Square({1, 1}).Boolean(kernel::CrossSection::Square({2, 2}), OpType::Add); }},
      {"3D union stopped",
       [] { Manifold::Sphere(1, 16).Boolean(Manifold::Sphere(1, 16).Translate({0.5, 0, 0}), OpType::Add); }},
      // Nested surfaces that never meet: only the search for overlapping boxes has work.
      {"3D union stopped",
       [] {
         const Manifold outer = Manifold::Sphere(2, 96), inner = Manifold::Sphere(1, 96);
         kernel::Corefine(*outer.Data(), *inner.Data(), OpType::Add, false, {0, 0, 0}, false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    Manifold::SetTimeLimit(1e-6);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    try {
      c.run();
      ADD_FAILURE() << "no time-limit error";
    } catch (const kernel::TimeLimitError& e) {
      EXPECT_NE(std::string(e.what()).find(c.step), std::string::npos) << e.what();
    }
  }
  Manifold::SetTimeLimit(0);
}

}  // namespace
