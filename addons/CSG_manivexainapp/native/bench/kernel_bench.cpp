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
#include "kernel/prism_boolean.h"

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

std::vector<Case> Cases() {
  std::vector<Case> cases;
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
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--json")) {
      json = true;
    } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--case") && i + 1 < argc) {
      only = argv[++i];
    } else if (!std::strcmp(argv[i], "--3d")) {
      kernel::SetPrismBooleans(false);  // every boolean in 3D, for comparison
    } else {
      std::fprintf(stderr, "usage: bench_kernel [--json] [--runs N] [--case NAME] [--3d]\n");
      return 2;
    }
  }
  if (!json) std::printf("%-28s %10s %12s %12s\n", "case", "triangles", "volume", "median ms");
  int failed = 0;
  for (const Case& c : Cases()) {
    if (!only.empty() && c.name != only) continue;
    std::vector<double> ms;
    size_t tris = 0;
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
      std::printf("{\"case\":\"%s\",\"triangles\":%zu,\"volume\":%.6f,\"ms\":%.3f,\"runs\":%d}\n",
                  c.name.c_str(), tris, volume, Median(ms), runs);
    else
      std::printf("%-28s %10zu %12.3f %12.2f\n", c.name.c_str(), tris, volume, Median(ms));
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
