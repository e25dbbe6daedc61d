// Outlines on Clipper: integer coordinates at a fixed scale, always kept as the
// positive-fill union of their contours so that every value is normalised.
#include "kernel/cross_section.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/manifold.h"
#include "outlines/outline_grid.h"

namespace kernel {

CL::Paths ClipPaths(CL::ClipType op, const CL::Paths& subject, const CL::Paths* clip, bool strictlySimple,
                    bool collinear, CL::PolyFillType fill) {
  CL::Paths out;
  CL::Clipper c;
  c.StrictlySimple(strictlySimple);
  c.PreserveCollinear(collinear);
  // Clipper refuses to run without edges; degenerate paths are not added at all.
  bool any = c.AddPaths(subject, CL::ptSubject, true);
  if (clip) any = c.AddPaths(*clip, CL::ptClip, true) || any;
  if (!any) return out;
  if (!c.Execute(op, out, fill, fill)) throw CL::clipperException("no result");
  // With collinear corners kept, a loop can run out along an edge and back (a spike of no
  // width), which would stand two walls back to back: such corners go too.
  auto spike = [](const CL::IntPoint& a, const CL::IntPoint& b, const CL::IntPoint& c) {
    const __int128 ux = b.X - a.X, uy = b.Y - a.Y, vx = c.X - b.X, vy = c.Y - b.Y;
    return ux * vy == uy * vx && ux * vx + uy * vy < 0;
  };
  CL::Paths kept;
  for (CL::Path& p : out) {
    CL::Path q;
    for (const CL::IntPoint& v : p) {
      if (!q.empty() && q.back() == v) continue;
      q.push_back(v);
      while (q.size() >= 3 && spike(q[q.size() - 3], q[q.size() - 2], q.back())) q.erase(q.end() - 2);
    }
    for (bool again = true; again && q.size() >= 3;) {
      again = false;
      if (q.front() == q.back()) q.pop_back(), again = true;
      else if (spike(q[q.size() - 2], q.back(), q.front())) q.pop_back(), again = true;
      else if (spike(q.back(), q.front(), q[1])) q.erase(q.begin()), again = true;
    }
    if (q.size() >= 3 && CL::Area(q) != 0) kept.push_back(std::move(q));
  }
  return kept;
}

double TotalArea(const CL::Paths& paths) {
  double a = 0;
  for (const CL::Path& p : paths) a += CL::Area(p);
  return a;
}

struct SectionData {
  CL::Paths paths;
};

namespace {

constexpr double kScale = kOutlineGrid;
constexpr double kMaxUnits = kMaxOutlineCoord * kScale;
// More segments than this per full turn is a runaway request, not a finer circle.
constexpr int kMaxSegments = 1 << 20;

CL::cInt ToUnits(double mm) {
  if (!std::isfinite(mm)) throw KernelError("outline coordinate is not a finite number");
  double u = std::round(mm * kScale);
  if (std::fabs(u) > kMaxUnits)
    throw KernelError("outline coordinate " + std::to_string(mm) + " mm is out of range");
  return static_cast<CL::cInt>(u);
}

// For values already in units (results of a transform in the integer frame).
CL::cInt RoundUnits(double u) {
  if (!std::isfinite(u) || std::fabs(u) > kMaxUnits)
    throw KernelError("outline transform moves a point out of range");
  return static_cast<CL::cInt>(std::round(u));
}

double ToMm(CL::cInt u) { return static_cast<double>(u) / kScale; }

CL::PolyFillType ToClipper(CrossSection::FillRule r) {
  // In the order of FillRule.
  static const CL::PolyFillType kFill[] = {CL::pftEvenOdd, CL::pftNonZero, CL::pftPositive, CL::pftNegative};
  return kFill[static_cast<int>(r)];
}

CL::Path ToPath(const SimplePolygon& poly) {
  CL::Path p;
  p.reserve(poly.size());
  for (const vec2& v : poly) p.emplace_back(ToUnits(v.x), ToUnits(v.y));
  return p;
}

// Runs one Clipper operation; the output is outer CCW, holes CW, no zero-area contours.
CL::Paths Run(CL::ClipType op, const CL::Paths& subject, const CL::Paths* clip,
              CL::PolyFillType fill) {
  try {
    return ClipPaths(op, subject, clip, false, false, fill);
  } catch (const CL::clipperException& e) {
    throw KernelError(std::string("outline operation failed: ") + e.what());
  }
}

CL::Paths Normalise(const CL::Paths& paths, CL::PolyFillType fill = CL::pftPositive) {
  return Run(CL::ctUnion, paths, nullptr, fill);
}

std::shared_ptr<const SectionData> Wrap(CL::Paths&& paths) {
  if (paths.empty()) return nullptr;
  return std::make_shared<const SectionData>(SectionData{std::move(paths)});
}

const CL::Paths& PathsOf(const std::shared_ptr<const SectionData>& d) {
  static const CL::Paths kNone;
  return d ? d->paths : kNone;
}

// Bevel joins, which Clipper 6 lacks: the outline united with (or, shrinking, cut by) a
// band along every edge and a triangle over every corner that turns away from the band.
CL::Paths BevelOffset(const CL::Paths& paths, double deltaUnits) {
  const double d = std::fabs(deltaUnits);
  const bool grow = deltaUnits > 0;
  CL::Paths pieces;
  for (const CL::Path& path : paths) {
    const size_t n = path.size();
    std::vector<CL::DoublePoint> normal(n);  // unit normal of edge i -> i+1, towards the band
    for (size_t i = 0; i < n; ++i) {
      const CL::IntPoint& a = path[i];
      const CL::IntPoint& b = path[(i + 1) % n];
      double dx = static_cast<double>(b.X - a.X), dy = static_cast<double>(b.Y - a.Y);
      double len = std::hypot(dx, dy);
      if (len == 0) continue;
      // The filled side is on the left of every contour, so the outside is on the right.
      normal[i] = grow ? CL::DoublePoint(dy / len, -dx / len) : CL::DoublePoint(-dy / len, dx / len);
    }
    auto shifted = [&](const CL::IntPoint& p, const CL::DoublePoint& nrm) {
      return CL::IntPoint(RoundUnits(p.X + d * nrm.X), RoundUnits(p.Y + d * nrm.Y));
    };
    for (size_t i = 0; i < n; ++i) {
      const CL::IntPoint& a = path[i];
      const CL::IntPoint& b = path[(i + 1) % n];
      pieces.push_back({a, b, shifted(b, normal[i]), shifted(a, normal[i])});
      // Corner at b between edge i and edge i+1.
      const CL::IntPoint& c = path[(i + 2) % n];
      double cross = static_cast<double>(b.X - a.X) * static_cast<double>(c.Y - b.Y) -
                     static_cast<double>(b.Y - a.Y) * static_cast<double>(c.X - b.X);
      bool leftTurn = cross > 0;
      if (leftTurn == grow && cross != 0)
        pieces.push_back({b, shifted(b, normal[i]), shifted(b, normal[(i + 1) % n])});
    }
  }
  CL::Paths band = Normalise(pieces, CL::pftNonZero);
  return grow ? Run(CL::ctUnion, paths, &band, CL::pftNonZero)
              : Run(CL::ctDifference, paths, &band, CL::pftNonZero);
}

// Clipper cannot be stopped inside one pass, and one pass over thousands of overlapping
// copies takes minutes (its cost grows with the crossings, not the points). Above this many
// points the operands are united in a balanced tree of pairs instead, neighbours first (copies
// in a row or ring overlap their neighbours), and the time limit is checked before every pass.
constexpr size_t kPointsPerPass = 5000;

size_t PointCount(const std::vector<CL::Paths>& parts) {
  size_t n = 0;
  for (const CL::Paths& paths : parts)
    for (const CL::Path& p : paths) n += p.size();
  return n;
}

// The positive union of the operands; each is a positive union already, so any grouping
// gives the same region.
CL::Paths UniteInGroups(std::vector<CL::Paths> parts) {
  if (parts.empty()) return CL::Paths();
  if (parts.size() == 1 || PointCount(parts) <= kPointsPerPass) {
    CL::Paths all;
    for (CL::Paths& p : parts) all.insert(all.end(), p.begin(), p.end());
    return Normalise(all);
  }
  while (parts.size() > 1) {
    std::vector<CL::Paths> next;
    next.reserve(parts.size() / 2 + 1);
    for (size_t k = 0; k < parts.size(); k += 2) {
      CheckTimeLimit("2D union");
      if (k + 1 == parts.size())
        next.push_back(std::move(parts[k]));
      else
        next.push_back(Run(CL::ctUnion, parts[k], &parts[k + 1], CL::pftPositive));
    }
    parts = std::move(next);
  }
  return std::move(parts[0]);
}

}  // namespace

CrossSection::CrossSection() = default;

// From Wrap, which holds no empty paths.
CrossSection::CrossSection(std::shared_ptr<const SectionData> d) : data_(std::move(d)) {}

CrossSection::CrossSection(const Polygons& contours, FillRule rule) {
  CL::Paths in;
  in.reserve(contours.size());
  for (const SimplePolygon& poly : contours) in.push_back(ToPath(poly));
  data_ = Wrap(Normalise(in, ToClipper(rule)));
}

CrossSection::CrossSection(const SimplePolygon& contour, FillRule rule)
    : CrossSection(Polygons{contour}, rule) {}

CrossSection CrossSection::Square(vec2 size, bool center) {
  if (!std::isfinite(size.x) || !std::isfinite(size.y))
    throw KernelError("square size is not a finite number");
  if (size.x <= 0 || size.y <= 0) return CrossSection();
  vec2 lo = center ? vec2(-size.x / 2, -size.y / 2) : vec2(0, 0);
  vec2 hi = lo + size;
  return CrossSection(SimplePolygon{{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}});
}

CrossSection CrossSection::Circle(double radius, int n) {
  if (!std::isfinite(radius)) throw KernelError("circle radius is not a finite number");
  if (radius <= 0) return CrossSection();
  if (n < 3) n = Quality::GetCircularSegments(radius);
  if (n > kMaxSegments) throw KernelError("circle has too many segments: " + std::to_string(n));
  SimplePolygon pts(n);
  for (int i = 0; i < n; ++i) {
    double a = 360.0 * i / n;
    pts[i] = {radius * cosd(a), radius * sind(a)};
  }
  return CrossSection(pts);
}

CrossSection CrossSection::Boolean(const CrossSection& other, OpType op) const {
  CheckTimeLimit("2D boolean");
  const CL::Paths& a = PathsOf(data_);
  const CL::Paths& b = PathsOf(other.data_);
  if (a.empty() || b.empty()) {
    if (op == OpType::Intersect) return CrossSection();
    return op == OpType::Add && a.empty() ? other : *this;
  }
  // In the order of OpType.
  static const CL::ClipType kClip[] = {CL::ctUnion, CL::ctDifference, CL::ctIntersection};
  return CrossSection(Wrap(Run(kClip[static_cast<int>(op)], a, &b, CL::pftPositive)));
}

CrossSection CrossSection::BatchBoolean(const std::vector<CrossSection>& sections, OpType op) {
  CheckTimeLimit("2D boolean");
  if (sections.empty()) return CrossSection();
  if (op == OpType::Intersect) {
    CrossSection acc = sections[0];
    for (size_t i = 1; i < sections.size() && !acc.IsEmpty(); ++i) acc = acc ^ sections[i];
    return acc;
  }
  // Each operand is a positive union already, so unions of any grouping are exact.
  std::vector<CL::Paths> parts;
  for (size_t i = op == OpType::Add ? 0 : 1; i < sections.size(); ++i)
    if (!sections[i].IsEmpty()) parts.push_back(sections[i].data_->paths);
  CL::Paths rest = UniteInGroups(std::move(parts));
  const CrossSection united(Wrap(std::move(rest)));
  return op == OpType::Add ? united : sections[0] - united;
}

CrossSection CrossSection::Transform(const mat2x3& m) const {
  if (IsEmpty()) return CrossSection();
  for (const auto& row : m.m)
    for (double v : row)
      if (!std::isfinite(v)) throw KernelError("outline transform is not finite");
  const double det = m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0];
  if (det == 0) return CrossSection();
  // Worked in units so that exact maps (quarter turns, mirrors) stay exact.
  const double tx = m.m[0][2] * kScale, ty = m.m[1][2] * kScale;
  CL::Paths out = data_->paths;
  for (CL::Path& path : out) {
    for (CL::IntPoint& p : path) {
      double x = static_cast<double>(p.X), y = static_cast<double>(p.Y);
      p.X = RoundUnits(m.m[0][0] * x + m.m[0][1] * y + tx);
      p.Y = RoundUnits(m.m[1][0] * x + m.m[1][1] * y + ty);
    }
    // A reflection turns every contour around; turning it back keeps outer contours CCW.
    if (det < 0) std::reverse(path.begin(), path.end());
  }
  return CrossSection(Wrap(Normalise(out)));
}

CrossSection CrossSection::Translate(vec2 v) const { return Transform(mat2x3{{{1, 0, v.x}, {0, 1, v.y}}}); }

CrossSection CrossSection::Rotate(double deg) const {
  if (!std::isfinite(deg)) throw KernelError("rotation angle is not a finite number");
  const double c = cosd(deg), s = sind(deg);
  return Transform(mat2x3{{{c, -s, 0}, {s, c, 0}}});
}

CrossSection CrossSection::Scale(vec2 s) const { return Transform(mat2x3{{{s.x, 0, 0}, {0, s.y, 0}}}); }

CrossSection CrossSection::Mirror(vec2 axis) const {
  if (!std::isfinite(axis.x) || !std::isfinite(axis.y))
    throw KernelError("mirror axis is not finite");
  const double len = std::hypot(axis.x, axis.y);
  if (len == 0) return CrossSection();
  const double nx = axis.x / len, ny = axis.y / len;
  // I - 2 n n^T
  return Transform(mat2x3{{{1 - 2 * nx * nx, -2 * nx * ny, 0}, {-2 * nx * ny, 1 - 2 * ny * ny, 0}}});
}

CrossSection CrossSection::Offset(double delta, JoinType join, double miterLimit,
                                  int circularSegments) const {
  if (!std::isfinite(delta) || !std::isfinite(miterLimit))
    throw KernelError("offset distance is not a finite number");
  if (std::fabs(delta) > kMaxOutlineCoord) throw KernelError("offset distance is out of range");
  if (IsEmpty() || delta == 0) return *this;
  const double du = delta * kScale;
  if (join == JoinType::Bevel) {
    CheckTimeLimit("2D offset");
    return CrossSection(Wrap(BevelOffset(data_->paths, du)));
  }

  // In the order of JoinType; bevels are made above.
  static const CL::JoinType kJoin[] = {CL::jtSquare, CL::jtRound, CL::jtMiter};
  const CL::JoinType jt = kJoin[static_cast<int>(join)];
  int n = circularSegments < 3 ? Quality::GetCircularSegments(delta) : circularSegments;
  if (n > kMaxSegments) throw KernelError("offset has too many segments: " + std::to_string(n));
  // Clipper asks for the largest distance between arc and chord; n chords per turn give
  // exactly this sagitta.
  double arcTolerance = std::fabs(du) * (1 - std::cos(M_PI / n));
  if (!(arcTolerance > 0)) arcTolerance = std::fabs(du) * 1e-12;
  CheckTimeLimit("2D offset");
  CL::Paths out;
  try {
    CL::ClipperOffset co(miterLimit, arcTolerance);
    co.AddPaths(data_->paths, jt, CL::etClosedPolygon);
    co.Execute(out, du);
  } catch (const CL::clipperException& e) {
    throw KernelError(std::string("offset failed: ") + e.what());
  }
  CheckTimeLimit("2D offset");
  return CrossSection(Wrap(Normalise(out)));
}

CrossSection CrossSection::Simplify(double epsilon) const {
  if (!std::isfinite(epsilon)) throw KernelError("simplify tolerance is not a finite number");
  if (IsEmpty()) return CrossSection();
  CL::Paths out;
  CL::CleanPolygons(data_->paths, out, std::max(0.0, epsilon) * kScale);
  return CrossSection(Wrap(Normalise(out)));
}

bool CrossSection::IsEmpty() const { return !data_ || data_->paths.empty(); }

size_t CrossSection::NumContour() const { return PathsOf(data_).size(); }

size_t CrossSection::NumVert() const {
  size_t n = 0;
  for (const CL::Path& p : PathsOf(data_)) n += p.size();
  return n;
}

double CrossSection::Area() const { return TotalArea(PathsOf(data_)) / (kScale * kScale); }

Rect CrossSection::Bounds() const {
  Rect r;
  for (const CL::Path& p : PathsOf(data_))
    for (const CL::IntPoint& v : p) {
      double x = ToMm(v.X), y = ToMm(v.Y);
      r.min = {std::fmin(r.min.x, x), std::fmin(r.min.y, y)};
      r.max = {std::fmax(r.max.x, x), std::fmax(r.max.y, y)};
    }
  return r;
}

Polygons CrossSection::ToPolygons() const {
  Polygons out;
  for (const CL::Path& p : PathsOf(data_)) {
    SimplePolygon poly;
    poly.reserve(p.size());
    for (const CL::IntPoint& v : p) poly.emplace_back(ToMm(v.X), ToMm(v.Y));
    out.push_back(std::move(poly));
  }
  return out;
}

}  // namespace kernel
