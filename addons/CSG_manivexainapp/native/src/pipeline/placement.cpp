/*
 * Places a built solid and gives it its colour, both read from the object's JSON. Rotation
 * matrices are multiplied into one transform and applied before the move. Colour text is brought
 * to eight hex digits, split into four channels and written as three uniform vertex properties. In
 * BuildInner placement runs first, and colouring follows only when colours are wanted.
 */
#include "pipeline/placement.h"

#include "pipeline/accessors.h"

namespace vexamanifold {

using kernel::Manifold;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// -1 when the pair does not begin with a hex digit.
int ReadPair(char hi, char lo) {
  const int h = HexDigit(hi);
  if (h < 0) return -1;
  const int l = HexDigit(lo);
  // A bad second digit leaves the first as the whole value: "1g" gives 1, not 16.
  return l < 0 ? h : h * 16 + l;
}

// Row-major product of two 3 x 3 matrices.
void Multiply(const double a[3][3], const double b[3][3], double out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Written while a and b are still being read, so out must be a different array from both.
      out[i][j] = 0;
      for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
    }
}

}  // namespace

bool ParseColorText(const std::string& text, Rgba* out) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  if (hex.size() == 3) {
    // Each digit is doubled: "f80" becomes "ff8800", which then gains "ff" as opaque alpha.
    hex = std::string{hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
  }
  if (hex.size() == 6) hex += "ff";
  if (hex.size() != 8) return false;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = ReadPair(hex[2 * i], hex[2 * i + 1]);
    // Returns before *out is written, so a failed parse leaves the caller's value as it was.
    if (v[i] < 0) return false;
  }
  *out = Rgba{v[0], v[1], v[2], v[3]};
  return true;
}

Manifold ApplyTransformation(const Manifold& solid, const json& obj) {
  if (solid.IsEmpty()) return solid;
  const json& rotate = Jobj(obj, "rotate");
  const json& move = Jobj(obj, "move");
  const double ax = Jd(Jobj(rotate, "x"), 0);
  const double ay = Jd(Jobj(rotate, "y"), 0);
  const double az = Jd(Jobj(rotate, "z"), 0);
  const double mx = Jd(Jobj(move, "x"), 0);
  const double my = Jd(Jobj(move, "y"), 0);
  const double mz = Jd(Jobj(move, "z"), 0);

  Manifold result = solid;
  if (ax != 0 || ay != 0 || az != 0) {
    // Exact at multiples of 90 degrees, so turned faces stay exactly axis-aligned and
    // later booleans see no slivers.
    using kernel::cosd;
    using kernel::sind;
    const double rx[3][3] = {{1, 0, 0}, {0, cosd(ax), -sind(ax)}, {0, sind(ax), cosd(ax)}};
    const double ry[3][3] = {{cosd(ay), 0, sind(ay)}, {0, 1, 0}, {-sind(ay), 0, cosd(ay)}};
    const double rz[3][3] = {{cosd(az), -sind(az), 0}, {sind(az), cosd(az), 0}, {0, 0, 1}};
    double rxy[3][3], r[3][3];
    // The order matters: with x = 90 and z = 90, point (1, 0, 0) goes to (0, 1, 0), then to (0, 0,
    // 1).
    Multiply(rx, ry, rxy);
    Multiply(rxy, rz, r);
    kernel::mat3x4 m;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m.m[i][j] = r[i][j];
    result = result.Transform(m);
  }
  // Moving after the turn keeps the offset along the document's axes.
  if (mx != 0 || my != 0 || mz != 0) result = result.Translate({mx, my, mz});
  return result;
}

Manifold ApplyColorProps(const Manifold& solid, const json& obj) {
  if (solid.IsEmpty()) return solid;
  const json& color = Jobj(obj, "color");
  Rgba c;
  // A plain string `color` is not an object and so counts as no colour.
  const bool readable = color.is_object() && ParseColorText(Js(color, "color", ""), &c);
  double rgb[3];
  // Alpha only decides whether the colour counts; it is not stored in the mesh.
  if (readable && c.a > 0) {
    rgb[0] = c.r / 255.0;
    rgb[1] = c.g / 255.0;
    rgb[2] = c.b / 255.0;
  } else if (solid.NumProp() > 0) {
    return solid;  // shows the colours of its operands
  } else {
    rgb[0] = 0, rgb[1] = 1, rgb[2] = 0;
  }
  return solid.SetProperties(3, [&rgb](double* out, kernel::vec3, const double*) {
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
  });
}

}  // namespace vexamanifold
