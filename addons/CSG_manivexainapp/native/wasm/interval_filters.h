// A double filter in front of CGAL's interval orientation of three points in a plane, for
// the wasm build. Included after interval_rounding.h in every kernel file of it.
//
// Without hardware rounding every interval product and sum costs an error-free
// transformation (interval_rounding.h). The mesh checks ask this orientation for every
// pair of neighbouring faces that lie in one plane, with points that are plain doubles
// (point intervals): there the determinant in doubles with Shewchuk's error bound for
// orient2d settles the sign alone whenever it is clearly away from zero. Everything else
// (near zero, exact zeros, points built by constructions, doubles near the ends of the
// range) goes on to CGAL's interval code as before, so every sign given is the exact one.
#ifndef VEXA_WASM_INTERVAL_FILTERS_H
#define VEXA_WASM_INTERVAL_FILTERS_H

#include <cmath>

#include <CGAL/Interval_nt.h>
#include <CGAL/predicates/kernel_ftC2.h>

namespace interval_filters {

// Shewchuk's bound for orient2d in doubles, (3 + 16 eps) eps with eps = 2^-53: when the
// computed determinant exceeds it times |left| + |right|, the sign is that of the exact
// determinant of the doubles (round to nearest, no overflow or underflow).
constexpr double kOrient2dBound = (3.0 + 16.0 * 0x1p-53) * 0x1p-53;

// The exact sign of (qx - px)(ry - py) - (qy - py)(rx - px) for doubles, or 2 when the
// doubles cannot tell.
inline int Orientation2(double px, double py, double qx, double qy, double rx, double ry) {
  const double left = (qx - px) * (ry - py);
  const double right = (qy - py) * (rx - px);
  const double det = left - right;
  const double sum = std::fabs(left) + std::fabs(right);
  // Far from underflow and overflow (and no NaN), where the bound holds.
  if (!(sum >= 0x1p-900 && sum <= 0x1p900)) return 2;
  const double bound = kOrient2dBound * sum;
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return 2;
}

}  // namespace interval_filters

namespace CGAL {

template <>
inline Uncertain<Orientation> orientationC2<Interval_nt<false>>(const Interval_nt<false>& px,
                                                                 const Interval_nt<false>& py,
                                                                 const Interval_nt<false>& qx,
                                                                 const Interval_nt<false>& qy,
                                                                 const Interval_nt<false>& rx,
                                                                 const Interval_nt<false>& ry) {
  if (px.is_point() && py.is_point() && qx.is_point() && qy.is_point() && rx.is_point() && ry.is_point()) {
    const int s = interval_filters::Orientation2(px.inf(), py.inf(), qx.inf(), qy.inf(), rx.inf(), ry.inf());
    if (s == 1) return POSITIVE;
    if (s == -1) return NEGATIVE;
  }
  return sign_of_determinant(qx - px, qy - py, rx - px, ry - py);
}

}  // namespace CGAL

#endif
