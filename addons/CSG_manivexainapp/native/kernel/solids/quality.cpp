// Circle resolution defaults and degree-exact trigonometry.
#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/types.h"

namespace kernel {

namespace {
constexpr int kMinSegments = 4;
constexpr double kMinAngleDeg = 10.0;  // never finer than 36 segments per turn
constexpr double kMinEdgeLength = 1.0;  // mm
}  // namespace

namespace Quality {
int GetCircularSegments(double radius) {
  double r = std::fabs(radius);
  if (!std::isfinite(r)) return kMinSegments;
  double byAngle = 360.0 / kMinAngleDeg;
  double byEdge = 2 * M_PI * r / kMinEdgeLength;
  int n = static_cast<int>(std::min(byAngle, byEdge)) + 3;
  n -= n % 4;
  return std::max(n, kMinSegments);
}
}  // namespace Quality

namespace {
// Sine and cosine, reduced to [0, 90) and a quadrant first, so that multiples of 90 give
// exact 0 and +-1; not a number for an angle that is none.
std::pair<double, double> SinCosDeg(double deg) {
  if (!std::isfinite(deg)) return {std::nan(""), std::nan("")};
  double r = std::fmod(deg, 360.0);
  if (r < 0) r += 360.0;
  const int whole = static_cast<int>(std::floor(r / 90.0));  // 4 when r rounded up to 360
  r -= 90.0 * whole;
  const int q = whole & 3;
  const double s = r == 0 ? 0 : std::sin(r * M_PI / 180), c = r == 0 ? 1 : std::cos(r * M_PI / 180);
  const double sq[4] = {s, c, -s, -c}, cq[4] = {c, -s, -c, s};
  return {sq[q], cq[q]};
}
}  // namespace

double sind(double deg) { return SinCosDeg(deg).first; }
double cosd(double deg) { return SinCosDeg(deg).second; }

}  // namespace kernel
