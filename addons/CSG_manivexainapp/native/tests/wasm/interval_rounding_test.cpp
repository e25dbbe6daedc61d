// The wasm build's upward rounding for CGAL's intervals, checked against exact arithmetic
// (long double is IEEE quadruple precision in WebAssembly: products of two doubles and sums
// of doubles of nearby magnitude are exact in it). Prints the failures; exits non-zero
// when any bound is below the true value, or looser than one step where it must be tight.
#include "wasm/interval_rounding.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Interval_nt.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>

static_assert(LDBL_MANT_DIG >= 113, "the check needs quadruple precision long double");

namespace {

using Quad = long double;
using interval_rounding::AddUp;
using interval_rounding::DivUp;
using interval_rounding::MulUp;

int failures = 0;
long checks = 0;

void Fail(const char* op, double a, double b, double got) {
  if (++failures <= 20) std::printf("FAIL %s(%.17g, %.17g) = %.17g\n", op, a, b, got);
}

// got must be the smallest double >= exact (tight) or at least not below it.
void CheckUp(const char* op, double a, double b, double got, Quad exact, bool tight) {
  ++checks;
  if (!(static_cast<Quad>(got) >= exact)) return Fail(op, a, b, got);
  if (tight && std::isfinite(got) && !(static_cast<Quad>(std::nextafter(got, -HUGE_VAL)) < exact))
    Fail(op, a, b, got);
}

void CheckAll(double a, double b, bool sumTight) {
  CheckUp("add", a, b, AddUp(a, b), static_cast<Quad>(a) + b, sumTight);
  CheckUp("sub", a, b, AddUp(a, -b), static_cast<Quad>(a) - b, sumTight);
  const bool inRange = interval_rounding::InProductRange(a) && interval_rounding::InProductRange(b) &&
                       interval_rounding::InProductRange(a * b);
  CheckUp("mul", a, b, MulUp(a, b), static_cast<Quad>(a) * b, inRange || a == 0 || b == 0);
  if (b != 0) {
    const double q = DivUp(a, b);
    ++checks;
    // q >= a / b, checked without dividing: q * b against a, by the sign of b.
    const Quad qb = static_cast<Quad>(q) * b;
    if (!(b > 0 ? qb >= a : qb <= a)) Fail("div", a, b, q);
    if (a == 0 && q != 0) Fail("div", a, b, q);
  }
}

// A double with a random 53-bit significand and a binary exponent in [lo, hi].
double RandomDouble(std::mt19937_64& rng, int lo, int hi) {
  std::uniform_int_distribution<int> e(lo, hi);
  std::uniform_real_distribution<double> m(1.0, 2.0);
  const double v = std::ldexp(m(rng), e(rng));
  return (rng() & 1) ? -v : v;
}

bool CertainZero(const CGAL::Interval_nt<false>& x) { return x.inf() == 0 && x.sup() == 0; }

}  // namespace

int main() {
  // Exact cases: the bound is the result itself, zeros included.
  const double exactPairs[][2] = {{3, 2}, {6, -6}, {0.5, 0.25}, {1e10, 1e-10}, {60, 20}, {0, 7},
                                  {-0.0, 0.0}, {1, 0x1p-52}, {0x1p-30, 0x1p-30}};
  for (const auto& p : exactPairs) CheckAll(p[0], p[1], true);
  // Inexact sums and products round up by exactly one step where needed.
  const double inexactPairs[][2] = {{0.1, 0.2}, {1, 1e-17}, {-1, 1e-17}, {1.0 / 3, 3}, {0.1, 3},
                                    {-0.1, 3}, {1e16, 1}, {2.0 / 3, -2.0 / 3 + 1e-17}};
  for (const auto& p : inexactPairs) CheckAll(p[0], p[1], true);
  // Outside the range of the error-free product: still never below the true value.
  const double edgePairs[][2] = {{1e300, 1e10}, {-1e300, 1e10}, {1e-200, 1e-200}, {-1e-200, 1e-200},
                                 {DBL_MAX, 2}, {DBL_MIN, 0.5}, {4.9406564584124654e-324, 3},
                                 {-4.9406564584124654e-324, 0.5}, {1e-310, 1e-310}};
  for (const auto& p : edgePairs) CheckAll(p[0], p[1], false);
  {
    ++checks;
    if (AddUp(HUGE_VAL, 1) != HUGE_VAL || !(AddUp(-DBL_MAX, -DBL_MAX) >= -DBL_MAX)) Fail("add", HUGE_VAL, 1, 0);
  }

  std::mt19937_64 rng(20261216);
  for (int i = 0; i < 200000; ++i) {
    const double a = RandomDouble(rng, -40, 40), b = RandomDouble(rng, -40, 40);
    CheckAll(a, b, true);
    // Short significands, as coordinates typed in millimetres have: mostly exact.
    const double c = std::ldexp(static_cast<double>(rng() % 4096) - 2048, static_cast<int>(rng() % 16) - 8);
    const double d = std::ldexp(static_cast<double>(rng() % 4096) - 2048, static_cast<int>(rng() % 16) - 8);
    CheckAll(c, d, true);
    CheckAll(c, a, true);
  }

  // What the filtered predicates see: an exactly zero determinant is a certain zero, an
  // inexact one still encloses the true value.
  using I = CGAL::Interval_nt<false>;
  ++checks;
  const I zero = I(60) * I(20) - I(40) * I(30);
  if (!CertainZero(zero)) Fail("det", 60, 20, zero.sup());
  ++checks;
  const I near = I(0.1) * I(3) - I(0.3);
  const Quad nearExact = static_cast<Quad>(0.1) * 3 - static_cast<Quad>(0.3);
  if (!(near.inf() <= nearExact && nearExact <= near.sup() && near.inf() < near.sup())) Fail("det", 0.1, 3, near.sup());
  ++checks;
  // Three collinear points on a line x = y: decided by the interval filter alone.
  const CGAL::Uncertain<CGAL::Sign> collinear =
      CGAL::sign((I(2) - I(1)) * (I(5) - I(1)) - (I(2) - I(1)) * (I(5) - I(1)));
  if (!CGAL::is_certain(collinear) || collinear.make_certain() != CGAL::ZERO) Fail("orientation", 2, 5, 0);
  // The exact predicates on the same points, through the kernel's filters.
  using K = CGAL::Exact_predicates_inexact_constructions_kernel;
  ++checks;
  if (CGAL::orientation(K::Point_3(0, 0, 0), K::Point_3(60, 0, 0), K::Point_3(60, 0, 20), K::Point_3(0, 0, 20)) !=
      CGAL::COPLANAR)
    Fail("orientation_3", 60, 20, 1);

  std::printf("interval rounding: %ld checks, %d failures\n", checks, failures);
  return failures ? 1 : 0;
}
