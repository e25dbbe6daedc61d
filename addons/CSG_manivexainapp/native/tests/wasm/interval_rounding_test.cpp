// The wasm build's upward rounding for CGAL's intervals, checked against exact arithmetic
// (long double is IEEE quadruple precision in WebAssembly: products of two doubles and sums
// of doubles of nearby magnitude are exact in it). Prints the failures; exits non-zero
// when any bound is below the true value, or looser than it may be.
#include "wasm/interval_rounding.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Interval_nt.h>
#include <CGAL/MP_Float.h>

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

// got must not be below exact; with `steps` it must be at most that many doubles above
// the smallest double >= exact (1: tight).
void CheckUp(const char* op, double a, double b, double got, Quad exact, int steps) {
  ++checks;
  if (!(static_cast<Quad>(got) >= exact)) return Fail(op, a, b, got);
  if (!steps || !std::isfinite(got)) return;
  double below = got;
  for (int i = 0; i < steps; ++i) below = std::nextafter(below, -HUGE_VAL);
  if (!(static_cast<Quad>(below) < exact)) Fail(op, a, b, got);
}

void CheckAll(double a, double b, bool sumTight) {
  CheckUp("add", a, b, AddUp(a, b), static_cast<Quad>(a) + b, sumTight ? 1 : 0);
  CheckUp("sub", a, b, AddUp(a, -b), static_cast<Quad>(a) - b, sumTight ? 1 : 0);
  const bool inRange = interval_rounding::InProductRange(a) && interval_rounding::InProductRange(b) &&
                       interval_rounding::InProductRange(a * b);
  // An exact product is its own bound; an inexact one may be a step looser than upward
  // rounding.
  const Quad product = static_cast<Quad>(a) * b;
  CheckUp("mul", a, b, MulUp(a, b), product, inRange || a == 0 || b == 0 ? (product == a * b ? 1 : 2) : 0);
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
                                  {-0.0, 0.0}, {1, 0x1p-52}, {0x1p-30, 0x1p-30},
                                  // 28 and 26 significant bits whose product has 53
                                  {134217729.0, 33554433.0}};
  for (const auto& p : exactPairs) CheckAll(p[0], p[1], true);
  // Inexact sums round up by exactly one step where needed, products by at most two
  // (27 and 27 bits whose product has 54: inexact).
  const double inexactPairs[][2] = {{0.1, 0.2}, {1, 1e-17}, {-1, 1e-17}, {1.0 / 3, 3}, {0.1, 3},
                                    {-0.1, 3}, {1e16, 1}, {2.0 / 3, -2.0 / 3 + 1e-17},
                                    {134217727.0, 134217727.0}, {-134217727.0, 134217727.0}};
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

  // The double filter of orientationC2 (interval_filters.h) against exact arithmetic: a
  // certain sign is the exact one, on random, nearly and exactly collinear points.
  {
    using E = CGAL::MP_Float;
    auto check = [&](double px, double py, double qx, double qy, double rx, double ry) {
      ++checks;
      const CGAL::Uncertain<CGAL::Orientation> got = CGAL::orientationC2(I(px), I(py), I(qx), I(qy), I(rx), I(ry));
      const CGAL::Orientation exact = CGAL::orientationC2(E(px), E(py), E(qx), E(qy), E(rx), E(ry));
      if (CGAL::is_certain(got) && got.make_certain() != exact) Fail("orientationC2", px, qx, rx);
    };
    for (int i = 0; i < 100000; ++i) {
      const double px = RandomDouble(rng, -10, 10), py = RandomDouble(rng, -10, 10);
      const double qx = RandomDouble(rng, -10, 10), qy = RandomDouble(rng, -10, 10);
      check(px, py, qx, qy, RandomDouble(rng, -10, 10), RandomDouble(rng, -10, 10));
      // On the line through p and q, rounded, and a few steps beside it.
      const double t = RandomDouble(rng, -3, 3);
      double rx = px + t * (qx - px), ry = py + t * (qy - py);
      for (int k = 0; k < 4; ++k, rx = std::nextafter(rx, HUGE_VAL)) check(px, py, qx, qy, rx, ry);
      // Far from the origin, as in a large design, and with tiny offsets.
      const double s = std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
      check(px * s + 1e5, py * s, qx * s + 1e5, qy * s, rx * s + 1e5, ry * s);
    }
    // Exactly collinear and coincident points stay certain zeros.
    const double lines[][6] = {{0, 0, 1, 1, 5, 5}, {0, 0, 60, 0, 20, 0}, {3, 4, 3, 4, 7, 9}, {0.1, 0.2, 0.1, 0.2, 0.1, 0.2}};
    for (const auto& l : lines) {
      ++checks;
      const CGAL::Uncertain<CGAL::Orientation> o = CGAL::orientationC2(I(l[0]), I(l[1]), I(l[2]), I(l[3]), I(l[4]), I(l[5]));
      if (!CGAL::is_certain(o) || o.make_certain() != CGAL::COLLINEAR) Fail("orientationC2 zero", l[0], l[2], l[4]);
    }
  }

  std::printf("interval rounding: %ld checks, %d failures\n", checks, failures);
  return failures ? 1 : 0;
}
