// Outlines: regions in the XY plane made of closed contours, outer contours
// counter-clockwise and holes clockwise. Always kept normalised (positive fill rule,
// no zero-area contours), so IsEmpty means "no area". Millimetres outside, integers inside.
#pragma once

#include <memory>
#include <vector>

#include "kernel/types.h"

namespace kernel {

struct SectionData;  // private to cross_section.cpp

class CrossSection {
 public:
  enum class FillRule { EvenOdd, NonZero, Positive, Negative };
  enum class JoinType { Square = 0, Round = 1, Miter = 2, Bevel = 3 };

  CrossSection();  // empty
  explicit CrossSection(const Polygons& contours, FillRule rule = FillRule::Positive);
  explicit CrossSection(const SimplePolygon& contour, FillRule rule = FillRule::Positive);

  static CrossSection Square(vec2 size, bool center = false);  // negative size: empty
  static CrossSection Circle(double radius, int n = 0);         // n < 3: default for radius

  CrossSection Boolean(const CrossSection& other, OpType op) const;
  // Add unites all; Subtract removes the rest from the first; Intersect intersects in turn.
  static CrossSection BatchBoolean(const std::vector<CrossSection>& sections, OpType op);
  CrossSection operator+(const CrossSection& o) const { return Boolean(o, OpType::Add); }
  CrossSection operator-(const CrossSection& o) const { return Boolean(o, OpType::Subtract); }
  CrossSection operator^(const CrossSection& o) const { return Boolean(o, OpType::Intersect); }

  CrossSection Translate(vec2 v) const;
  CrossSection Rotate(double deg) const;  // exact at multiples of 90 degrees
  CrossSection Scale(vec2 s) const;       // a zero factor gives the empty outline
  CrossSection Mirror(vec2 axis) const;   // reflect across the line through the origin normal to axis
  CrossSection Transform(const mat2x3& m) const;

  // circularSegments < 3 means the default for |delta|.
  CrossSection Offset(double delta, JoinType join, double miterLimit = 2.0,
                      int circularSegments = 0) const;
  CrossSection Simplify(double epsilon = 1e-6) const;

  bool IsEmpty() const;
  size_t NumContour() const;
  size_t NumVert() const;
  double Area() const;
  Rect Bounds() const;
  Polygons ToPolygons() const;  // outer CCW, holes CW, first point not repeated

 private:
  explicit CrossSection(std::shared_ptr<const SectionData> d);
  std::shared_ptr<const SectionData> data_;
};

}  // namespace kernel
