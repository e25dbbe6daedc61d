// Upward rounding for CGAL's interval arithmetic in WebAssembly, which has only
// round-to-nearest. Included before anything else in every kernel file of the wasm build.
//
// CGAL's own stand-in for this case (CGAL_ALWAYS_ROUND_TO_NEAREST) moves every bound one
// step outwards, even when the operation was exact. An exact zero, such as the difference
// of two equal coordinates, then becomes [-tiny, +tiny] and its sign is uncertain: every
// predicate on touching or coplanar faces throws out of its interval filter and is redone
// in slow exact arithmetic. Here a bound moves only when the rounded result is below the
// true one (sums: the error-free sum), or for products, when it is inexact (their bit
// counts, the error term only in the one doubtful case); sums are then as with hardware
// rounding upwards, as the native build has, and an inexact product at most one step
// wider. Operands outside the range where the error terms are exact keep CGAL's one-step
// widening.
#ifndef VEXA_WASM_INTERVAL_ROUNDING_H
#define VEXA_WASM_INTERVAL_ROUNDING_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include <CGAL/FPU.h>

#ifndef CGAL_ALWAYS_ROUND_TO_NEAREST
#error "interval_rounding.h is meant for builds with CGAL_ALWAYS_ROUND_TO_NEAREST"
#endif

namespace interval_rounding {

// The next double towards +infinity (as std::nextafter(x, +inf), without a library call).
inline double NextUp(double x) {
  if (!(x == x)) return x;
  if (x == 0) return 4.9406564584124654e-324;
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = x > 0 ? (x < HUGE_VAL ? bits + 1 : bits) : bits - 1;
  std::memcpy(&x, &bits, sizeof bits);
  return x;
}

// |x| within the range where the split and the partial products below are exact.
inline bool InProductRange(double x) {
  const double a = std::fabs(x);
  return a >= 0x1p-960 && a <= 0x1p995;
}

// Sign of the rounding error of a * b (the exact product minus a * b): Dekker's product
// with Veltkamp's split. Only for operands and product in InProductRange.
inline double ProductError(double a, double b, double p) {
  const double ca = 134217729.0 * a, cb = 134217729.0 * b;
  const double ah = ca - (ca - a), al = a - ah;
  const double bh = cb - (cb - b), bl = b - bh;
  return (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
}

// The smallest double not below a + b.
inline double AddUp(double a, double b) {
  const double s = a + b;
  if (s == 0) return s;  // a rounded sum is zero only when the sum is
  const double bv = s - a;
  const double e = (a - (s - bv)) + (b - bv);  // exact a + b - s (Knuth's two-sum)
  if (!(std::fabs(e) <= 1.7976931348623157e308)) return NextUp(s);
  return e > 0 ? NextUp(s) : s;
}

// Significant bits of a nonzero double in InProductRange: 53 less the trailing zeros of
// its mantissa.
inline int SignificantBits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return 53 - __builtin_ctzll((bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull);
}

// A double not below a * b: the product when it is exact, else the next one up. The
// product of odd integers of m and n bits has m + n - 1 or m + n bits, so it fits the
// 53 bits of a double for m + n <= 53 and never for m + n >= 55; only at 54 the error
// term decides. An inexact product is one step wider than upward rounding when it was
// rounded up, which never turns an exact sign uncertain.
inline double MulUp(double a, double b) {
  const double p = a * b;
  if (a == 0 || b == 0) return p;
  if (!InProductRange(a) || !InProductRange(b) || !InProductRange(p)) return NextUp(p);
  const int bits = SignificantBits(a) + SignificantBits(b);
  if (bits <= 53) return p;
  if (bits >= 55) return NextUp(p);
  return ProductError(a, b, p) > 0 ? NextUp(p) : p;
}

// A double not below a / b: exact for a zero numerator, else one step up as CGAL does.
inline double DivUp(double a, double b) {
  const double q = a / b;
  if (a == 0 && b != 0) return q;
  return NextUp(q);
}

}  // namespace interval_rounding

#undef CGAL_IA_ADD
#undef CGAL_IA_SUB
#undef CGAL_IA_MUL
#undef CGAL_IA_DIV
#define CGAL_IA_ADD(a, b) ::interval_rounding::AddUp((a), (b))
#define CGAL_IA_SUB(a, b) ::interval_rounding::AddUp((a), -(b))
#define CGAL_IA_MUL(a, b) ::interval_rounding::MulUp((a), (b))
#define CGAL_IA_DIV(a, b) ::interval_rounding::DivUp((a), (b))
// A function in FPU.h; the macro takes its place wherever Interval_nt.h squares a bound.
#define CGAL_IA_SQUARE(a) ::interval_rounding::MulUp((a), (a))

#endif
