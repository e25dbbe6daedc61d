// Metric screws and thread cutters: the standards, the profile seen through the volume,
// the plain-cylinder cases, the segment rule, the exact length and the cutter's span.
#include <gtest/gtest.h>

#include <cmath>

#include "builders/threads.h"
#include "solid_checks.h"

namespace solidtest {
namespace {

const double kPi = std::acos(-1.0);

// Volume of a screw of length L whose profile is swept exactly: at every height the cross
// section is the profile's radius r(h) turned once, so the volume is L * pi * mean(r^2)
// over one pitch, scaled by the n-gon's share of the circle.
double ScrewVolume(double d, double p, double length, int n) {
  const double big = d / 2, small = (d - 1.0825317547305482 * p) / 2;
  const double ramp = (small * small + small * big + big * big) / 3;  // mean r^2 on a flank
  const double mean = 10.0 / 16 * ramp + 2.0 / 16 * big * big + 4.0 / 16 * small * small;
  return kPi * mean * length * (n * std::sin(2 * kPi / n) / (2 * kPi));
}

json Thread(json size) { return {{"vid", "t"}, {"type", "thread"}, {"size", std::move(size)}}; }

SolidCase Screw(const std::string& name, json size, double d, double p, double length, int n) {
  const double r = d / 2;
  return {name,   {Thread(std::move(size))},  "t", false, {-r, -r, 0}, {r, r, length},
          ScrewVolume(d, p, length, n), 3e-3, n};
}

class ThreadCases : public ::testing::TestWithParam<SolidCase> {};

TEST_P(ThreadCases, BuildsTheExpectedScrew) { ExpectCase(GetParam()); }

// Every standard overrides the given diameter and pitch; the volume tells the pitch apart
// (a neighbouring pitch differs by more than 1 %).
std::vector<SolidCase> StandardCases() {
  const struct {
    const char* name;
    double d, p;
  } standards[] = {{"M3", 3, 0.5},    {"M4", 4, 0.7},     {"M5", 5, 0.8},
                   {"M6", 6, 1.0},    {"M8", 8, 1.25},    {"M10", 10, 1.5},
                   {"M12", 12, 1.75}, {"M16", 16, 2.0},   {"M20", 20, 2.5}};
  std::vector<SolidCase> cases;
  for (const auto& s : standards)
    cases.push_back(Screw(s.name,
                          {{"standard", s.name}, {"diameter", 7}, {"screw", 3}, {"height", 6}},
                          s.d, s.p, 6, 32));
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Standards, ThreadCases, ::testing::ValuesIn(StandardCases()),
                         [](const auto& info) { return info.param.name; });

std::vector<SolidCase> SizeCases() {
  return {
      Screw("Custom", {{"standard", "custom"}, {"diameter", 6}, {"screw", 1}, {"height", 8}}, 6,
            1, 8, 32),
      Screw("NoStandard", {{"diameter", 5}, {"screw", 0.8}, {"height", 4}}, 5, 0.8, 4, 48),
      Screw("StandardNotAString", {{"standard", 8}, {"diameter", 5}, {"screw", 0.8}, {"height", 4}},
            5, 0.8, 4, 48),
      // Whole run-out trimmed away: the length is exactly 0 .. L.
      // Pitches above 5 mm run out by one pitch, so the thread still reaches both ends.
      Screw("PitchAboveFive", {{"diameter", 40}, {"screw", 6}, {"height", 20}}, 40, 6, 20, 32),
      Screw("PitchEight", {{"diameter", 60}, {"screw", 8}, {"height", 20}}, 60, 8, 20, 32),
      Screw("CoarseRunOut", {{"diameter", 20}, {"screw", 4}, {"height", 12}}, 20, 4, 12, 32),
      // Too coarse for the diameter: a plain cylinder of the nominal radius.
      {"D1P1IsACylinder",
       {Thread({{"diameter", 1}, {"screw", 1}, {"height", 10}})}, "t", false,
       {-0.5, -0.5, 0}, {0.5, 0.5, 10}, PrismVolume(0.5, 10, 64), 1e-4, 64},
      // A plain number is diameter, length and pitch at once.
      {"NumericSize", {Thread(10)}, "t", false, {-5, -5, 0}, {5, 5, 10},
       PrismVolume(5, 10, 64), 1e-4, 64},
      // Fewer than 8 segments mean 64; 8 are taken as they are.
      {"Segments0", {Thread({{"diameter", 1}, {"screw", 1}, {"height", 10}})}, "t", false,
       {-0.5, -0.5, 0}, {0.5, 0.5, 10}, PrismVolume(0.5, 10, 64), 1e-4, 0},
      {"Segments7", {Thread({{"diameter", 1}, {"screw", 1}, {"height", 10}})}, "t", false,
       {-0.5, -0.5, 0}, {0.5, 0.5, 10}, PrismVolume(0.5, 10, 64), 1e-4, 7},
      {"Segments8", {Thread({{"diameter", 1}, {"screw", 1}, {"height", 10}})}, "t", false,
       {-0.5, -0.5, 0}, {0.5, 0.5, 10}, PrismVolume(0.5, 10, 8), 1e-4, 8},
      // A pitch near zero would need millions of helix steps: the core cylinder stands in.
      {"TinyPitchIsTheCore", {Thread({{"diameter", 5}, {"screw", 0.001}, {"height", 5}})}, "t",
       false, {-2.4995, -2.4995, 0}, {2.4995, 2.4995, 5},
       PrismVolume((5 - 1.0825317547305482 * 0.001) / 2, 5, 64), 1e-4, 64},
      {"ZeroPitchIsEmpty", {Thread({{"diameter", 5}, {"screw", 0}, {"height", 5}})}, "t", true},
      {"NegativeLengthIsEmpty", {Thread({{"diameter", 5}, {"screw", 1}, {"height", -5}})}, "t",
       true},
  };
}
INSTANTIATE_TEST_SUITE_P(Sizes, ThreadCases, ::testing::ValuesIn(SizeCases()),
                         [](const auto& info) { return info.param.name; });

TEST(MetricScrew, LayerBoundFallsBackToTheCore) {
  // Just past the bound: (L + 3) / P * n layers.
  const double pitch = (1 + 3.0) / vexamanifold::kMaxThreadLayers * 64 * 0.999;
  const Measured m = Measure(vexamanifold::MetricScrew(4, 1, pitch, 64));
  ASSERT_FALSE(m.empty);
  EXPECT_NEAR(m.volume, PrismVolume((4 - 1.0825317547305482 * pitch) / 2, 1, 64), 1e-9);
}

// The cutter's span and countersink, from above and from below.
struct CutterCase {
  std::string name;
  json thread;
  double length, plane, chamfer;
  int direction;
  double zMin, zMax;
  double mouthZ;       // height of the hole's mouth
  double mouthRadius;  // widest radius there
};
void PrintTo(const CutterCase& c, std::ostream* os) { *os << c.name; }

class CutterCases : public ::testing::TestWithParam<CutterCase> {};

double SliceHalfWidth(const kernel::Manifold& solid, double z, double centreX) {
  double w = 0;
  for (const auto& ring : solid.Slice(z))
    for (const auto& p : ring) w = std::max(w, std::abs(p.x - centreX));
  return w;
}

TEST_P(CutterCases, SpansTheHoleWithItsCountersink) {
  const CutterCase& c = GetParam();
  const kernel::Manifold cutter =
      vexamanifold::ThreadCutter(c.thread, c.length, c.plane, c.chamfer, c.direction, 32);
  const Measured m = Measure(cutter);
  ASSERT_FALSE(m.empty);
  EXPECT_NEAR(m.min[2], c.zMin, 1e-9);
  EXPECT_NEAR(m.max[2], c.zMax, 1e-9);
  const double x = c.thread.contains("move") ? c.thread["move"].value("x", 0.0) : 0.0;
  EXPECT_NEAR(m.max[0] - x, c.mouthRadius, 1e-9);
  // Just inside the mouth the cone is nearly as wide; further in only the thread remains.
  const double inward = c.direction < 0 ? -1 : 1;
  EXPECT_NEAR(SliceHalfWidth(cutter, c.mouthZ + inward * 0.01, x), c.mouthRadius - 0.01, 0.02);
  const double d = c.mouthRadius - std::min(c.length, c.chamfer);
  EXPECT_LE(SliceHalfWidth(cutter, c.mouthZ + inward * (std::min(c.length, c.chamfer) + 0.2), x),
            d + 1e-9);
}

const json kM5At = {{"type", "thread"},
                    {"size", {{"diameter", 5}, {"screw", 0.8}}},
                    {"move", {{"x", 10}, {"y", 4}}}};

INSTANTIATE_TEST_SUITE_P(
    Cutters, CutterCases,
    ::testing::Values(
        CutterCase{"FromAbove", kM5At, 2, 3, 0.5, -1, 0.99, 3.01, 3, 3.0},
        CutterCase{"FromBelow", kM5At, 2, 0, 0.5, 1, -0.01, 2.01, 0, 3.0},
        // A chamfer longer than the cut is cut down to the cut's length.
        CutterCase{"ChamferLimitedByLength", kM5At, 1, 3, 5, -1, 1.99, 3.01, 3, 3.5},
        // A numeric size leaves the cutter defaults (5 and 0.8); M3 overrides them.
        CutterCase{"NumericSizeUsesDefaults", {{"type", "thread"}, {"size", 12}}, 2, 3, 0.5, -1,
                   0.99, 3.01, 3, 3.0},
        CutterCase{"Standard", {{"type", "thread"}, {"size", {{"standard", "M3"}}}}, 2, 3, 0.5, -1,
                   0.99, 3.01, 3, 2.0}),
    [](const auto& info) { return info.param.name; });

TEST(ThreadCutter, NothingToCutIsEmpty) {
  EXPECT_TRUE(vexamanifold::ThreadCutter(kM5At, 0, 3, 0.5, -1, 32).IsEmpty());
  EXPECT_TRUE(vexamanifold::ThreadCutter(kM5At, -1, 3, 0.5, -1, 32).IsEmpty());
  const json flat = {{"type", "thread"}, {"size", {{"diameter", 0}, {"screw", 0.8}}}};
  EXPECT_TRUE(vexamanifold::ThreadCutter(flat, 2, 3, 0.5, -1, 32).IsEmpty());
}

}  // namespace
}  // namespace solidtest
