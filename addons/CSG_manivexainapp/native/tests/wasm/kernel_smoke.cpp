// Runs a few kernel operations in the WebAssembly build and checks their results, so code
// that only works natively (rounding modes, GMP, missing sources) shows up as a failure.
// Prints one line per check; exits non-zero when any is wrong.
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "kernel/cross_section.h"
#include "kernel/manifold.h"

using kernel::CrossSection;
using kernel::Manifold;

namespace {

int failures = 0;

void Check(const char* what, bool ok, double got, double want) {
  std::printf("%-40s %s  got %.9g  want %.9g\n", what, ok ? "ok  " : "FAIL", got, want);
  if (!ok) ++failures;
}

bool Near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

// Closed and consistently oriented: every directed edge once, its reverse once.
bool IsClosed(const Manifold& m) {
  kernel::MeshGL mesh = m.GetMeshGL();
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (size_t t = 0; t < mesh.NumTri(); ++t)
    for (int k = 0; k < 3; ++k)
      ++edges[{mesh.triVerts[3 * t + k], mesh.triVerts[3 * t + (k + 1) % 3]}];
  for (const auto& [e, n] : edges) {
    auto it = edges.find({e.second, e.first});
    if (n != 1 || it == edges.end() || it->second != 1) return false;
  }
  return !edges.empty();
}

}  // namespace

int main() {
  try {
    // Two overlapping cubes: the difference has an exact volume.
    Manifold a = Manifold::Cube({2, 2, 2});
    Manifold b = Manifold::Cube({2, 2, 2}).Translate({1, 1, 1});
    Manifold diff = a - b;
    Check("cube minus moved cube: volume", Near(diff.Volume(), 7, 1e-9), diff.Volume(), 7);
    Check("cube minus moved cube: closed", IsClosed(diff), IsClosed(diff), 1);
    kernel::Box box = diff.BoundingBox();
    // The inexact-constructions path may place crossing points an ulp off.
    Check("cube minus moved cube: box max x", Near(box.max.x, 2, 1e-12), box.max.x, 2);

    // Sphere minus the same sphere moved by half its radius. Union, intersection and
    // difference must agree with each other.
    Manifold s = Manifold::Sphere(10, 64);
    Manifold t = s.Translate({5, 0, 0});
    double vs = s.Volume(), vd = (s - t).Volume(), vi = (s ^ t).Volume(), vu = (s + t).Volume();
    Check("spheres: difference + intersection", Near(vd + vi, vs, 1e-6 * vs), vd + vi, vs);
    Check("spheres: union", Near(vu, 2 * vs - vi, 1e-6 * vs), vu, 2 * vs - vi);
    // The exact lens gives pi (4r + d)(2r - d)^2 / 12 for the overlap; the polyhedral one is
    // a little smaller.
    const double pi = 3.14159265358979323846;
    double lens = pi * (4 * 10 + 5) * (2 * 10 - 5) * (2 * 10 - 5) / 12.0;
    Check("spheres: overlap near the exact lens", vi > 0.97 * lens && vi <= lens, vi, lens);

    // The 2D half: Clipper and the cap triangulation.
    CrossSection ring = CrossSection::Square({4, 4}, true) - CrossSection::Circle(1, 32);
    double area = ring.Area(), wantArea = 16 - 32 * 0.5 * std::sin(2 * pi / 32);
    Check("square minus circle: area", Near(area, wantArea, 1e-6), area, wantArea);
    Manifold prism = Manifold::Extrude(ring.ToPolygons(), 2);
    Check("extruded ring: volume", Near(prism.Volume(), 2 * wantArea, 1e-5), prism.Volume(), 2 * wantArea);
    Check("extruded ring: closed", IsClosed(prism), IsClosed(prism), 1);
  } catch (const std::exception& e) {
    std::printf("FAIL: exception: %s\n", e.what());
    return 1;
  }
  std::printf("%s\n", failures ? "wasm smoke: FAILED" : "wasm smoke: all ok");
  return failures ? 1 : 0;
}
