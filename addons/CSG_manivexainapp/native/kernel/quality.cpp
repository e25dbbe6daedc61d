// Circle resolution defaults and degree-exact trigonometry.
#include <algorithm>
#include <cmath>

#include "kernel/types.h"

namespace kernel {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kMinSegments = 4;
constexpr double kMinAngleDeg = 10.0;  // never finer than 36 segments per turn
constexpr double kMinEdgeLength = 1.0;  // mm
}  // namespace

namespace Quality {
// The tighter of the angle and edge limits wins, and the result is a multiple of 4, so circles get
// a vertex on each axis direction: radius 1 gives 8, radius 10 gives 36, radius 0 gives 4.
int GetCircularSegments(double radius) {
  double r = std::fabs(radius);
  if (!std::isfinite(r)) return kMinSegments;
  double byAngle = 360.0 / kMinAngleDeg;
  double byEdge = 2 * kPi * r / kMinEdgeLength;
  // Adding 3 before dropping the remainder rounds the truncated count up: 6 becomes 9, then 8.
  int n = static_cast<int>(std::min(byAngle, byEdge)) + 3;
  n -= n % 4;
  return std::max(n, kMinSegments);
}
}  // namespace Quality

// Reduce to [0, 360) first so that multiples of 90 give exact 0 and +-1.
static double ReduceDeg(double deg, int* quadrant) {
  double r = std::fmod(deg, 360.0);
  if (r < 0) r += 360.0;
  // A tiny negative angle can round to exactly 360 above, making q 4; the mask wraps that to
  // quadrant 0, while the unmasked q still leaves r at 0.
  int q = static_cast<int>(std::floor(r / 90.0));
  *quadrant = q & 3;
  return r - 90.0 * q;
}

double sind(double deg) {
  if (!std::isfinite(deg)) return std::nan("");
  int q;
  double r = ReduceDeg(deg, &q);
  double s = r == 0 ? 0 : std::sin(r * kPi / 180), c = r == 0 ? 1 : std::cos(r * kPi / 180);
  // The angle is 90 * q + r, so each quadrant swaps or negates s and c: 210 gives q = 2, r = 30,
  // hence -0.5.
  switch (q) {
    case 0: return s;
    case 1: return c;
    case 2: return -s;
    default: return -c;
  }
}

double cosd(double deg) {
  if (!std::isfinite(deg)) return std::nan("");
  int q;
  double r = ReduceDeg(deg, &q);
  double s = r == 0 ? 0 : std::sin(r * kPi / 180), c = r == 0 ? 1 : std::cos(r * kPi / 180);
  switch (q) {
    case 0: return c;
    case 1: return -s;
    case 2: return -c;
    default: return s;
  }
}

}  // namespace kernel
