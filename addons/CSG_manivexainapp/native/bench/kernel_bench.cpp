// Times the kernel's hot operations. Each case builds its operands, computes the result and
// exports the mesh, so lazy or cached work cannot hide; the median of several runs is printed.
// run.js runs the same cases in manifold-3d; keep the two lists in step.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/manifold.h"

using kernel::Manifold;
using kernel::OpType;
using kernel::vec3;

namespace {

struct Case {
  std::string name;
  std::function<Manifold()> run;
};

Manifold SphereMinusMoved(int segments) {
  const double r = 10;
  Manifold a = Manifold::Sphere(r, segments);
  Manifold b = Manifold::Sphere(r, segments).Translate({r / 2, 0, 0});
  return a - b;
}

// 10 x 10 cylinders whose pitch is smaller than their diameter, so neighbours overlap.
// Coloured: three colours in diagonal stripes, so every cap seam is between two colours.
std::vector<Manifold> CylinderGrid(double radius, double height, double z0, bool coloured = false) {
  std::vector<Manifold> out;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      Manifold c = Manifold::Cylinder(height, radius, radius, 32).Translate({1.0 + 2 * i, 1.0 + 2 * j, z0});
      if (coloured) {
        const int k = (i + j) % 3;
        c = c.SetProperties(3, [k](double* p, vec3, const double*) {
          p[0] = k == 0, p[1] = k == 1, p[2] = k == 2;
        });
      }
      out.push_back(c);
    }
  return out;
}

kernel::SimplePolygon Ring(double cx, double r, int n) {
  kernel::SimplePolygon pts;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * k / n;
    pts.push_back({cx + r * std::cos(a), r * std::sin(a)});
  }
  return pts;
}

// The 20 overlapping primitives of bench_cli.js's document (cubes, cylinders, spheres,
// cones, tori, triangular prisms of distinct sizes) built in the kernel and united at once.
Manifold TwentyPrimitives(int n) {
  std::vector<Manifold> parts;
  for (int i = 0; i < 20; ++i) {
    const double s = 12 + i * 0.7;
    Manifold m;
    switch (i % 6) {
      case 0: m = Manifold::Cube({s, s * 0.8, s * 0.6}); break;
      case 1: m = Manifold::Cylinder(s * 1.3, s / 2, s / 2, n); break;
      case 2: m = Manifold::Sphere(s / 2, n); break;
      case 3: m = Manifold::Cylinder(s, s / 2, 0, n); break;
      case 4: m = Manifold::Revolve({Ring(s * 0.75, s * 0.15, n)}, n); break;
      default: m = Manifold::Extrude({{{0, 0}, {0, -s * 0.7}, {s, 0}}}, s * 0.9).Rotate(-90, 0, 0); break;
    }
    parts.push_back(m.Translate({(i % 5) * 6.3, (i / 5) * 5.7, (i % 3) * 1.1}));
  }
  return Manifold::BatchBoolean(parts, OpType::Add);
}

// The sponge of boxes as manifold's own sample builds it: the unit cube less, along each
// axis, the bars of side 3^-k (k = 1..n) at every hole position, the bars of one axis put
// together first (they lie apart).
void Holes(std::vector<Manifold>& out, double w, double x, double y, int depth, int n) {
  w /= 3;
  out.push_back(Manifold::Cube({w, w, 1}, true).Translate({x, y, 0}));
  if (depth == n) return;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      if (i || j) Holes(out, w, x + i * w, y + j * w, depth + 1, n);
}

Manifold MengerSponge(int n) {
  std::vector<Manifold> bars;
  Holes(bars, 1, 0, 0, 1, n);
  const Manifold hole = Manifold::BatchBoolean(bars, OpType::Add);
  Manifold r = Manifold::Cube({1, 1, 1}, true) - hole;
  r = r - hole.Rotate(90, 0, 0);
  return r - hole.Rotate(0, 90, 0);
}

// Cases too slow to repeat: run once, and only when asked for (--heavy).
std::vector<Case> HeavyCases() { return {{"menger_sponge_4", [] { return MengerSponge(4); }}}; }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"menger_sponge_3", [] { return MengerSponge(3); }});
  for (int n : {32, 64, 128, 256})
    cases.push_back({"sphere_minus_moved_" + std::to_string(n), [n] { return SphereMinusMoved(n); }});
  cases.push_back({"cylinder_grid_union", [] {
                     return Manifold::BatchBoolean(CylinderGrid(1.2, 10, 0), OpType::Add);
                   }});
  cases.push_back({"plate_minus_cylinder_grid", [] {
                     std::vector<Manifold> parts{Manifold::Cube({20, 20, 3})};
                     for (Manifold& c : CylinderGrid(0.6, 5, -1)) parts.push_back(c);
                     return Manifold::BatchBoolean(parts, OpType::Subtract);
                   }});
  cases.push_back({"coloured_cylinder_grid_union", [] {
                     return Manifold::BatchBoolean(CylinderGrid(1.2, 10, 0, true), OpType::Add);
                   }});
  // Pockets, not through-cuts: their tops are coplanar with the plate's.
  cases.push_back({"plate_with_100_pockets", [] {
                     std::vector<Manifold> parts{Manifold::Cube({20, 20, 3})};
                     for (Manifold& c : CylinderGrid(0.6, 2, 1)) parts.push_back(c);
                     return Manifold::BatchBoolean(parts, OpType::Subtract);
                   }});
  cases.push_back({"twenty_primitives_union_96", [] { return TwentyPrimitives(96); }});
  cases.push_back({"refine_flat_box_0.5", [] {
                     return Manifold::Cube({100, 50, 1}).RefineToLength(0.5);
                   }});
  return cases;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  int runs = 5;
  bool heavy = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--json")) {
      json = true;
    } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--case") && i + 1 < argc) {
      only = argv[++i];
    } else if (!std::strcmp(argv[i], "--heavy")) {
      heavy = true;
    } else if (!std::strcmp(argv[i], "--3d")) {
      kernel::Manifold::SetBooleanMode(kernel::Manifold::BooleanMode::NoPrisms);  // every boolean in 3D, for comparison
    } else {
      std::fprintf(stderr, "usage: bench_kernel [--json] [--runs N] [--case NAME] [--3d] [--heavy]\n");
      return 2;
    }
  }
  if (!json) std::printf("%-28s %10s %12s %12s\n", "case", "triangles", "volume", "median ms");
  int failed = 0;
  for (const Case& c : heavy ? HeavyCases() : Cases()) {
    if (!only.empty() && c.name != only) continue;
    std::vector<double> ms;
    size_t tris = 0;
    long genus = 0;
    double volume = 0;
    std::string error;
    for (int r = 0; r < runs && error.empty(); ++r) {
      try {
        auto t0 = std::chrono::steady_clock::now();
        Manifold m = c.run();
        kernel::MeshGL mesh = m.GetMeshGL();
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        tris = mesh.NumTri();
        // Euler: V - E + F = 2 - 2g for one closed surface, with E = 3F / 2.
        genus = 1 - (static_cast<long>(m.NumVert()) - static_cast<long>(tris) / 2) / 2;
        volume = m.Volume();
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    if (!error.empty()) {
      ++failed;
      std::fprintf(stderr, "bench_kernel: %s failed: %s\n", c.name.c_str(), error.c_str());
      if (json)
        std::printf("{\"case\":\"%s\",\"error\":true}\n", c.name.c_str());
      else
        std::printf("%-28s failed\n", c.name.c_str());
      std::fflush(stdout);
      continue;
    }
    if (json)
      std::printf("{\"case\":\"%s\",\"triangles\":%zu,\"genus\":%ld,\"volume\":%.7f,\"ms\":%.3f,\"runs\":%d}\n",
                  c.name.c_str(), tris, genus, volume, Median(ms), runs);
    else
      std::printf("%-28s %10zu %12.3f %12.2f\n", c.name.c_str(), tris, volume, Median(ms));
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
