// Box, cylinder and sphere meshes, built directly as closed outward-facing solids.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "kernel/manifold.h"
#include "solids/mesh_data.h"

namespace kernel {

Manifold Manifold::Cube(vec3 size, bool center) {
  if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z)) return Manifold();
  // A box without extent in some direction has no inside; the booleans cannot use it.
  if (size.x <= 0 || size.y <= 0 || size.z <= 0) return Manifold();
  MeshData m;
  const vec3 o = center ? size * -0.5 : vec3{0, 0, 0};
  for (int i = 0; i < 8; ++i)
    m.verts.push_back({o.x + ((i & 1) ? size.x : 0), o.y + ((i & 2) ? size.y : 0),
                       o.z + ((i & 4) ? size.z : 0)});
  m.tris = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  m.convex = true;
  KeepConvexVerdict(m);
  return MakeManifold(std::move(m));
}

Manifold Manifold::Cylinder(double height, double rLow, double rHigh, int n, bool center) {
  if (rHigh < 0) rHigh = rLow;
  if (!std::isfinite(height) || !std::isfinite(rLow) || !std::isfinite(rHigh)) return Manifold();
  if (height <= 0 || rLow <= 0) return Manifold();
  if (n < 3) n = Quality::GetCircularSegments(std::max(rLow, rHigh));
  const bool apex = rHigh == 0;
  const double z0 = center ? -height / 2 : 0, z1 = z0 + height;

  MeshData m;
  m.verts.reserve(apex ? n + 1 : 2 * n);
  auto ring = [&](double r, double z) {
    for (int i = 0; i < n; ++i) m.verts.push_back({r * cosd(360.0 * i / n), r * sind(360.0 * i / n), z});
  };
  ring(rLow, z0);
  if (apex)
    m.verts.push_back({0, 0, z1});
  else
    ring(rHigh, z1);
  const uint32_t N = static_cast<uint32_t>(n);
  for (uint32_t i = 1; i + 1 < N; ++i) m.tris.push_back({0, i + 1, i});
  if (apex) {
    for (uint32_t i = 0; i < N; ++i) m.tris.push_back({i, (i + 1) % N, N});
  } else {
    for (uint32_t i = 1; i + 1 < N; ++i) m.tris.push_back({N, N + i, N + i + 1});
    for (uint32_t i = 0; i < N; ++i) {
      const uint32_t j = (i + 1) % N;
      m.tris.push_back({i, j, N + j});
      m.tris.push_back({i, N + j, N + i});
    }
  }
  m.convex = true;
  KeepConvexVerdict(m);
  return MakeManifold(std::move(m));
}

// An octahedron whose faces are cut into k x k triangles, pushed out onto the sphere. The
// six corners stay on the axes, so the bounding box is exactly +-radius.
Manifold Manifold::Sphere(double radius, int n) {
  if (!std::isfinite(radius) || radius <= 0) return Manifold();
  if (n <= 0) n = Quality::GetCircularSegments(radius);
  const int k = std::max(1, (n + 3) / 4);

  MeshData m;
  std::map<std::tuple<int, int, int>, uint32_t> index;
  auto vertex = [&](int a, int b, int c) {
    const auto [it, fresh] = index.try_emplace(std::make_tuple(a, b, c), static_cast<uint32_t>(m.verts.size()));
    if (!fresh) return it->second;
    auto bend = [k](int q) {
      double s = sind(90.0 * std::abs(q) / k);
      return q < 0 ? -s : s;
    };
    vec3 p{bend(a), bend(b), bend(c)};
    p = p * (radius / Length(p));
    // Keep the axis corners exact.
    if (b == 0 && c == 0) p = {a > 0 ? radius : -radius, 0, 0};
    if (a == 0 && c == 0) p = {0, b > 0 ? radius : -radius, 0};
    if (a == 0 && b == 0) p = {0, 0, c > 0 ? radius : -radius};
    m.verts.push_back(p);
    return it->second;
  };

  for (int oct = 0; oct < 8; ++oct) {
    const int sx = (oct & 1) ? -1 : 1, sy = (oct & 2) ? -1 : 1, sz = (oct & 4) ? -1 : 1;
    const bool flip = sx * sy * sz < 0;
    auto at = [&](int i, int j) { return vertex(sx * i, sy * j, sz * (k - i - j)); };
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
      if (flip) std::swap(b, c);
      m.tris.push_back({a, b, c});
    };
    for (int i = 0; i < k; ++i)
      for (int j = 0; i + j < k; ++j) {
        // at() numbers the corners it meets first, and compilers evaluate arguments in
        // different orders: name the corners one by one, last first, so every build
        // numbers them alike.
        const uint32_t c = at(i, j + 1), b = at(i + 1, j), a = at(i, j);
        add(a, b, c);
        if (i + j + 2 <= k) {
          const uint32_t d = at(i + 1, j + 1);
          add(b, d, c);
        }
      }
  }
  m.convex = true;
  KeepConvexVerdict(m);
  return MakeManifold(std::move(m));
}

}  // namespace kernel
