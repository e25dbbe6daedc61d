#include "builders/reliefs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pipeline/accessors.h"

namespace vexamanifold {

using kernel::Manifold;

namespace {

bool Finite(double v) { return std::isfinite(v); }

uint64_t GridSize(int w, int h) { return static_cast<uint64_t>(w) * static_cast<uint64_t>(h); }

void RefuseLargeGrid(double points) {
  if (points > kMaxReliefGridPoints)
    throw std::runtime_error("height map too fine: its relief would need more than " +
                             std::to_string(static_cast<long long>(kMaxReliefGridPoints)) +
                             " grid points");
}

// The grey grid of an object, or false when a transient key is missing or the values are
// fewer than the declared size. Reads no more than w * h values.
bool ReadGrid(const json& obj, std::vector<uint8_t>* grey, int* w, int* h) {
  if (!obj.is_object() || !obj.contains("_heightmap") || !obj.contains("_heightmapWidth") ||
      !obj.contains("_heightmapHeight"))
    return false;
  *w = Ji(obj["_heightmapWidth"], 0);
  *h = Ji(obj["_heightmapHeight"], 0);
  const json& values = obj["_heightmap"];
  if (*w < 1 || *h < 1 || !values.is_array()) return false;
  const uint64_t n = GridSize(*w, *h);
  if (values.size() < n) return false;
  grey->resize(static_cast<size_t>(n));
  for (size_t i = 0; i < grey->size(); ++i)
    (*grey)[i] = static_cast<uint8_t>(static_cast<unsigned>(Ji(values[i], 0)) & 0xFFu);
  return true;
}

}  // namespace

double FlatReliefStep(double width, double depth, int w, int h) {
  double step = std::min(width / w, depth / h);
  auto points = [&](double s) {
    return (std::floor(width / s) + 2) * (std::floor(depth / s) + 2);
  };
  if (points(step) <= kMaxReliefGridPoints) return step;
  // Without the floors, (width / s + 2) * (depth / s + 2) = budget solved for 1 / s gives
  // a step that fits; the floors may let a finer one fit too, so search between the two
  // (the count of points never grows with the step).
  const double a = width * depth, b = 2 * (width + depth), c = 4 - kMaxReliefGridPoints;
  double hi = 2 * a / (-b + std::sqrt(b * b - 4 * a * c));
  while (points(hi) > kMaxReliefGridPoints) hi *= 1 + 1e-9;
  double lo = step;
  for (int i = 0; i < 100 && hi - lo > 1e-12 * hi; ++i) {
    const double mid = (lo + hi) / 2;
    (points(mid) > kMaxReliefGridPoints ? lo : hi) = mid;
  }
  return hi;
}

Manifold BumpMeshToManifold(const std::vector<uint8_t>& grey, int w, int h, double width,
                            double depth, double base, double relief, int /*segments*/) {
  if (w < 1 || h < 1 || !(width > 0) || !(depth > 0)) return Manifold();
  if (!Finite(width) || !Finite(depth) || !Finite(base) || !Finite(relief)) return Manifold();
  if (grey.size() < GridSize(w, h)) return Manifold();
  base = std::max(base, kMinReliefThickness);

  // About one vertex per image cell, as if the box were refined to that edge length; a
  // relief much longer than wide would need more points than the budget, so its step grows
  // until the grid fits.
  const double step = FlatReliefStep(width, depth, w, h);
  const double nxd = std::floor(width / step) + 1, nyd = std::floor(depth / step) + 1;
  const long long nx = static_cast<long long>(nxd), ny = static_cast<long long>(nyd);

  auto xAt = [&](long long i) { return i == nx ? width : width * static_cast<double>(i) / nxd; };
  auto yAt = [&](long long j) { return j == ny ? depth : depth * static_cast<double>(j) / nyd; };
  auto topZ = [&](double x, double y) {
    const double u = std::clamp(x / width, 0.0, 1.0);
    const double t = std::clamp(y / depth, 0.0, 1.0);
    const long long col = static_cast<long long>(std::floor(u * (w - 1)));
    const long long row = static_cast<long long>(std::floor((1 - t) * (h - 1)));
    const double g = grey[static_cast<size_t>(row * w + col)];
    return std::max(base + relief * g / 255.0, kMinReliefThickness);
  };

  kernel::MeshGL64 mesh;
  mesh.numProp = 3;
  auto vertex = [&](double x, double y, double z) {
    mesh.vertProperties.insert(mesh.vertProperties.end(), {x, y, z});
    return static_cast<uint64_t>(mesh.vertProperties.size() / 3 - 1);
  };
  auto tri = [&](uint64_t a, uint64_t b, uint64_t c) {
    mesh.triVerts.insert(mesh.triVerts.end(), {a, b, c});
  };

  // Top: the height field, two triangles per cell.
  const uint64_t rowLen = static_cast<uint64_t>(nx + 1);
  mesh.vertProperties.reserve(static_cast<size_t>((nx + 1) * (ny + 1) + 2 * (nx + ny) + 1) * 3);
  for (long long j = 0; j <= ny; ++j) {
    kernel::CheckTimeLimit("relief");
    for (long long i = 0; i <= nx; ++i) vertex(xAt(i), yAt(j), topZ(xAt(i), yAt(j)));
  }
  auto top = [&](long long i, long long j) { return static_cast<uint64_t>(j) * rowLen + i; };
  mesh.triVerts.reserve(static_cast<size_t>(2 * nx * ny + 6 * (nx + ny)) * 3);
  for (long long j = 0; j < ny; ++j)
    for (long long i = 0; i < nx; ++i) {
      tri(top(i, j), top(i + 1, j), top(i + 1, j + 1));
      tri(top(i, j), top(i + 1, j + 1), top(i, j + 1));
    }

  // The rim of the top, counter-clockwise seen from above, with a floor vertex under each
  // rim vertex; walls join the two, and the floor is a fan from its centre.
  std::vector<uint64_t> rim;
  rim.reserve(static_cast<size_t>(2 * (nx + ny)));
  for (long long i = 0; i < nx; ++i) rim.push_back(top(i, 0));
  for (long long j = 0; j < ny; ++j) rim.push_back(top(nx, j));
  for (long long i = nx; i > 0; --i) rim.push_back(top(i, ny));
  for (long long j = ny; j > 0; --j) rim.push_back(top(0, j));
  std::vector<uint64_t> under(rim.size());
  for (size_t k = 0; k < rim.size(); ++k) {
    const double* p = &mesh.vertProperties[rim[k] * 3];
    under[k] = vertex(p[0], p[1], 0);
  }
  const uint64_t centre = vertex(width / 2, depth / 2, 0);
  for (size_t k = 0; k < rim.size(); ++k) {
    const size_t k1 = (k + 1) % rim.size();
    tri(under[k], under[k1], rim[k1]);
    tri(under[k], rim[k1], rim[k]);
    tri(centre, under[k1], under[k]);
  }
  kernel::CheckTimeLimit("relief");
  return Manifold(mesh);
}

Manifold BumpMeshToCylinderManifold(const std::vector<uint8_t>& grey, int w, int h,
                                    double diameter, double height, double baseDiameter,
                                    int segments) {
  if (w < 1 || h < 1 || !(diameter > 0) || !(height > 0) || !(baseDiameter > 0) || segments < 3)
    return Manifold();
  if (!Finite(diameter) || !Finite(height) || !Finite(baseDiameter)) return Manifold();
  if (grey.size() < GridSize(w, h)) return Manifold();
  // One column or one row leaves vertices without a grey value, and two columns only span
  // a flat sheet through the axis: neither encloses a volume.
  if (w < 3 || h < 2) return Manifold();
  RefuseLargeGrid(static_cast<double>(GridSize(w, h)));

  const uint64_t columns = static_cast<uint64_t>(w), rows = static_cast<uint64_t>(h);
  const double rBase = baseDiameter / 2, rTop = diameter / 2;
  kernel::MeshGL64 mesh;
  mesh.numProp = 3;
  mesh.vertProperties.reserve(static_cast<size_t>(columns * rows + 2) * 3);
  for (uint64_t c = 0; c < columns; ++c) {
    kernel::CheckTimeLimit("relief");
    const double deg = 360.0 * static_cast<double>(c) / static_cast<double>(columns);
    const double cs = kernel::cosd(deg), sn = kernel::sind(deg);
    for (uint64_t j = 0; j < rows; ++j) {
      const double g = grey[static_cast<size_t>(c + (rows - 1 - j) * columns)];
      const double r = rBase + (rTop - rBase) * g / 255.0;
      const double z = static_cast<double>(j) * height / static_cast<double>(rows - 1);
      mesh.vertProperties.insert(mesh.vertProperties.end(), {r * cs, r * sn, z});
    }
  }
  const uint64_t bottom = columns * rows, topCentre = bottom + 1;
  mesh.vertProperties.insert(mesh.vertProperties.end(), {0, 0, 0, 0, 0, height});
  mesh.triVerts.reserve(static_cast<size_t>(columns * (2 * rows)) * 3);
  for (uint64_t c = 0; c < columns; ++c) {
    const uint64_t c1 = (c + 1) % columns;
    for (uint64_t j = 0; j + 1 < rows; ++j) {
      const uint64_t a = c * rows + j, b = c1 * rows + j;
      mesh.triVerts.insert(mesh.triVerts.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
    mesh.triVerts.insert(mesh.triVerts.end(), {bottom, c1 * rows, c * rows});
    mesh.triVerts.insert(mesh.triVerts.end(),
                         {topCentre, c * rows + rows - 1, c1 * rows + rows - 1});
  }
  kernel::CheckTimeLimit("relief");
  Manifold solid(mesh);
  if (solid.GetStatus() != kernel::Status::NoError) return Manifold();
  return solid;
}

Manifold BuildBumpMesh(VexaPipeline& p, const json&, const json& obj, const std::string&,
                       const VexaPipeline::VisitSet*) {
  std::vector<uint8_t> grey;
  int w = 0, h = 0;
  if (!ReadGrid(obj, &grey, &w, &h)) return Manifold();
  const json& size = Jobj(obj, "size");
  const double base = std::max(Jd(Jobj(size, "base"), 1), 0.001);
  return BumpMeshToManifold(grey, w, h, Jd(Jobj(size, "x"), 100), Jd(Jobj(size, "y"), 100), base,
                            Jd(Jobj(size, "z"), 5), p.segments);
}

Manifold BuildBumpMeshCylinder(VexaPipeline&, const json&, const json& obj, const std::string&,
                               const VexaPipeline::VisitSet*) {
  std::vector<uint8_t> grey;
  int w = 0, h = 0;
  if (!ReadGrid(obj, &grey, &w, &h)) return Manifold();
  const json& size = Jobj(obj, "size");
  int segments = Ji(Jobj(size, "segments"), 32);
  if (segments < 3) segments = 32;
  const double base = std::max(Jd(Jobj(size, "base"), 0.001), 0.001);
  return BumpMeshToCylinderManifold(grey, w, h, Jd(Jobj(size, "diameter"), 50),
                                    Jd(Jobj(size, "height"), 80), base, segments);
}

}  // namespace vexamanifold
