// The repair steps on the current mesh. Each returns its own record; the worker runs them
// in order and reports progress between them.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <CGAL/boost/graph/helpers.h>

#include "surface.h"

namespace PMP = CGAL::Polygon_mesh_processing;

namespace meshfix {

namespace {

uint64_t EdgeKey(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
}

double Area(const TriangleList& mesh, const std::array<uint32_t, 3>& f) {
  const auto& a = mesh.points[f[0]];
  const auto& b = mesh.points[f[1]];
  const auto& c = mesh.points[f[2]];
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Points whose faces touch are one component.
std::vector<uint32_t> ComponentOfFaces(const TriangleList& mesh, size_t* count) {
  std::vector<uint32_t> parent(mesh.points.size());
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&](uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (const auto& f : mesh.faces) {
    const uint32_t a = find(f[0]);
    for (int k = 1; k < 3; ++k) {
      const uint32_t b = find(f[k]);
      if (a != b) parent[b] = a;
    }
  }
  std::unordered_map<uint32_t, uint32_t> label;
  std::vector<uint32_t> out(mesh.faces.size());
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    const uint32_t root = find(mesh.faces[i][0]);
    auto [it, inserted] = label.emplace(root, static_cast<uint32_t>(label.size()));
    out[i] = it->second;
  }
  *count = label.size();
  return out;
}

// Signed volume (times 6) and area of each component.
struct Extent {
  double volume = 0;
  double area = 0;
};

std::vector<Extent> ExtentOfComponents(const TriangleList& mesh, const std::vector<uint32_t>& label,
                                       size_t components) {
  std::vector<Extent> out(components);
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    const auto& f = mesh.faces[i];
    const auto& a = mesh.points[f[0]];
    const auto& b = mesh.points[f[1]];
    const auto& c = mesh.points[f[2]];
    out[label[i]].volume += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                            a[2] * (b[0] * c[1] - b[1] * c[0]);
    out[label[i]].area += Area(mesh, f);
  }
  return out;
}

// A component that encloses nothing: a fin or flap closed into a flat shell, or a sheet.
bool EnclosesNothing(const Extent& e) {
  const double volume = std::abs(e.volume) / 6;
  return !(volume > 1e-9 * std::pow(e.area, 1.5));
}

// Holes with more edges than this are not searched exhaustively for their best patch.
constexpr size_t kExhaustiveHoleEdges = 300;

// Closes the hole whose border runs along `h` with a fan of triangles from a new vertex at
// the mean of its corners. Returns the new faces.
std::vector<Surface::Face_index> FanHole(Surface& surface, Surface::Halfedge_index h) {
  std::vector<Surface::Halfedge_index> border;
  double sum[3] = {0, 0, 0};
  for (auto e : CGAL::halfedges_around_face(h, surface)) {
    border.push_back(e);
    const Point3& p = surface.point(surface.target(e));
    sum[0] += p.x(), sum[1] += p.y(), sum[2] += p.z();
  }
  std::vector<Surface::Face_index> faces;
  if (border.size() < 3) return faces;
  const double n = static_cast<double>(border.size());
  const auto centre = surface.add_vertex(Point3(sum[0] / n, sum[1] / n, sum[2] / n));
  // A border halfedge runs along the hole (its face is null): the new face takes its
  // opposite direction, so it runs from the halfedge's target to its source.
  std::vector<std::array<Surface::Vertex_index, 2>> ends;
  for (auto e : border) ends.push_back({surface.source(e), surface.target(e)});
  for (const auto& [from, to] : ends) {
    const auto f = surface.add_face(from, to, centre);
    if (f == Surface::null_face()) {
      for (auto g : faces) CGAL::Euler::remove_face(surface.halfedge(g), surface);
      if (surface.is_isolated(centre)) surface.remove_vertex(centre);
      return {};
    }
    faces.push_back(f);
  }
  return faces;
}

}  // namespace

size_t DropFacesBeyondTwoPerEdge(TriangleList* mesh) {
  size_t dropped = 0;
  // Dropping one face can leave another edge over-used no longer, or make a kept face's
  // score stale: a few passes settle it.
  for (int pass = 0; pass < 4; ++pass) {
    std::unordered_map<uint64_t, std::vector<uint32_t>> users;
    users.reserve(mesh->faces.size() * 3 / 2 + 1);
    for (size_t i = 0; i < mesh->faces.size(); ++i) {
      const auto& f = mesh->faces[i];
      for (int k = 0; k < 3; ++k) users[EdgeKey(f[k], f[(k + 1) % 3])].push_back(static_cast<uint32_t>(i));
    }
    std::vector<uint8_t> drop(mesh->faces.size(), 0);
    size_t droppedNow = 0;
    for (const auto& [key, faces] : users) {
      if (faces.size() <= 2) continue;
      const uint32_t lo = static_cast<uint32_t>(key >> 32), hi = static_cast<uint32_t>(key);
      // Score: how many of a face's edges are used by exactly two faces.
      auto score = [&](uint32_t i) {
        const auto& f = mesh->faces[i];
        int s = 0;
        for (int k = 0; k < 3; ++k) s += users[EdgeKey(f[k], f[(k + 1) % 3])].size() == 2;
        return s;
      };
      auto forward = [&](uint32_t i) {
        const auto& f = mesh->faces[i];
        for (int k = 0; k < 3; ++k) {
          if (f[k] == lo && f[(k + 1) % 3] == hi) return true;
        }
        return false;
      };
      std::vector<std::pair<int, uint32_t>> ranked;
      for (uint32_t i : faces) {
        if (!drop[i]) ranked.emplace_back(-score(i), i);
      }
      if (ranked.size() <= 2) continue;
      std::sort(ranked.begin(), ranked.end());
      size_t first = 0, second = 1;
      const bool dir = forward(ranked[0].second);
      for (size_t j = 1; j < ranked.size(); ++j) {
        if (forward(ranked[j].second) != dir) {
          second = j;
          break;
        }
      }
      for (size_t j = 0; j < ranked.size(); ++j) {
        if (j == first || j == second) continue;
        drop[ranked[j].second] = 1;
        ++droppedNow;
      }
    }
    if (droppedNow == 0) break;
    size_t w = 0;
    for (size_t i = 0; i < mesh->faces.size(); ++i) {
      if (!drop[i]) mesh->faces[w++] = mesh->faces[i];
    }
    mesh->faces.resize(w);
    dropped += droppedNow;
  }
  if (dropped) DropUnusedPoints(mesh);
  return dropped;
}

Json Analyze(const TriangleList& mesh) {
  // Per undirected edge: how many faces use it, and how many of them run from low to high.
  struct Use {
    uint32_t faces = 0;
    uint32_t forward = 0;
  };
  std::unordered_map<uint64_t, Use> edges;
  edges.reserve(mesh.faces.size() * 3 / 2 + 1);
  for (const auto& f : mesh.faces) {
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = f[k], b = f[(k + 1) % 3];
      Use& u = edges[EdgeKey(a, b)];
      ++u.faces;
      if (a < b) ++u.forward;
    }
  }
  size_t boundary = 0, nonManifold = 0, misoriented = 0;
  for (const auto& [key, use] : edges) {
    if (use.faces == 1) ++boundary;
    else if (use.faces > 2) ++nonManifold;
    else if (use.forward != 1) ++misoriented;
  }
  size_t components = 0;
  ComponentOfFaces(mesh, &components);
  double minX = INFINITY, minY = INFINITY, minZ = INFINITY;
  double maxX = -INFINITY, maxY = -INFINITY, maxZ = -INFINITY;
  for (const auto& p : mesh.points) {
    minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
    minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
    minZ = std::min(minZ, p[2]), maxZ = std::max(maxZ, p[2]);
  }
  Json r;
  r["vertices"] = mesh.points.size();
  r["faces"] = mesh.faces.size();
  r["edges"] = edges.size();
  r["boundaryEdges"] = boundary;
  r["nonManifoldEdges"] = nonManifold;
  r["misorientedEdges"] = misoriented;
  r["components"] = components;
  r["watertight"] = boundary == 0 && nonManifold == 0;
  if (!mesh.points.empty()) {
    r["bboxMin"] = {minX, minY, minZ};
    r["bboxMax"] = {maxX, maxY, maxZ};
  }
  return r;
}

Json Weld(TriangleList* mesh, double epsilon) {
  Json r;
  r["epsilon"] = epsilon;
  r["verticesBefore"] = mesh->points.size();
  r["facesBefore"] = mesh->faces.size();
  const double cell = epsilon > 0 ? epsilon : 1.0;
  struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct CellHash {
    size_t operator()(const CellKey& k) const {
      return static_cast<size_t>(k.x * 73856093ll ^ k.y * 19349663ll ^ k.z * 83492791ll);
    }
  };
  // The file holds 32-bit floats: the repair judges the points as they will be written.
  for (auto& p : mesh->points) {
    for (double& c : p) c = static_cast<double>(static_cast<float>(c));
  }
  std::unordered_map<CellKey, std::vector<uint32_t>, CellHash> grid;
  grid.reserve(mesh->points.size());
  std::vector<uint32_t> remap(mesh->points.size());
  std::vector<std::array<double, 3>> kept;
  kept.reserve(mesh->points.size());
  const double eps2 = epsilon * epsilon;
  for (size_t i = 0; i < mesh->points.size(); ++i) {
    const auto& p = mesh->points[i];
    const CellKey c{static_cast<int64_t>(std::floor(p[0] / cell)), static_cast<int64_t>(std::floor(p[1] / cell)),
                    static_cast<int64_t>(std::floor(p[2] / cell))};
    uint32_t found = UINT32_MAX;
    for (int dx = -1; dx <= 1 && found == UINT32_MAX; ++dx) {
      for (int dy = -1; dy <= 1 && found == UINT32_MAX; ++dy) {
        for (int dz = -1; dz <= 1 && found == UINT32_MAX; ++dz) {
          auto it = grid.find({c.x + dx, c.y + dy, c.z + dz});
          if (it == grid.end()) continue;
          for (uint32_t k : it->second) {
            const auto& q = kept[k];
            const double d0 = p[0] - q[0], d1 = p[1] - q[1], d2 = p[2] - q[2];
            const double d = d0 * d0 + d1 * d1 + d2 * d2;
            if (epsilon > 0 ? d <= eps2 : d == 0) {
              found = k;
              break;
            }
          }
        }
      }
    }
    if (found == UINT32_MAX) {
      found = static_cast<uint32_t>(kept.size());
      kept.push_back(p);
      grid[c].push_back(found);
    }
    remap[i] = found;
  }
  // The engine welds by cell of its 0.00001 grid, not by distance: points that share a
  // cell become one here too, so that no face collapses or edge doubles in the engine.
  size_t gridMerged = 0;
  {
    std::unordered_map<CellKey, uint32_t, CellHash> cells;
    cells.reserve(kept.size());
    std::vector<uint32_t> joined(kept.size());
    std::vector<std::array<double, 3>> unique;
    unique.reserve(kept.size());
    for (size_t k = 0; k < kept.size(); ++k) {
      const auto& p = kept[k];
      const CellKey c{std::llround(p[0] * 100000.0), std::llround(p[1] * 100000.0), std::llround(p[2] * 100000.0)};
      auto [it, inserted] = cells.emplace(c, static_cast<uint32_t>(unique.size()));
      if (inserted) unique.push_back(p);
      joined[k] = it->second;
    }
    gridMerged = kept.size() - unique.size();
    for (uint32_t& v : remap) v = joined[v];
    kept = std::move(unique);
  }
  // Faces that lose a corner to the weld, and repeats of a face, are dropped.
  std::unordered_map<uint64_t, std::vector<uint32_t>> seen;
  std::vector<std::array<uint32_t, 3>> faces;
  faces.reserve(mesh->faces.size());
  size_t collapsed = 0, repeated = 0;
  for (const auto& f0 : mesh->faces) {
    const std::array<uint32_t, 3> f{remap[f0[0]], remap[f0[1]], remap[f0[2]]};
    if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2]) {
      ++collapsed;
      continue;
    }
    std::array<uint32_t, 3> sorted = f;
    std::sort(sorted.begin(), sorted.end());
    auto& bucket = seen[EdgeKey(sorted[0], sorted[1])];
    bool again = false;
    for (uint32_t other : bucket) {
      if (std::max({faces[other][0], faces[other][1], faces[other][2]}) == sorted[2]) {
        again = true;
        break;
      }
    }
    if (again) {
      ++repeated;
      continue;
    }
    bucket.push_back(static_cast<uint32_t>(faces.size()));
    faces.push_back(f);
  }
  mesh->points = std::move(kept);
  mesh->faces = std::move(faces);
  DropUnusedPoints(mesh);
  r["merged"] = r["verticesBefore"].get<size_t>() - mesh->points.size();
  r["gridMerged"] = gridMerged;
  r["collapsedFaces"] = collapsed;
  r["duplicateFaces"] = repeated;
  r["verticesAfter"] = mesh->points.size();
  r["facesAfter"] = mesh->faces.size();
  return r;
}

Json RemoveDegenerates(TriangleList* mesh, double minArea) {
  const size_t before = mesh->faces.size();
  mesh->faces.erase(std::remove_if(mesh->faces.begin(), mesh->faces.end(),
                                   [&](const std::array<uint32_t, 3>& f) { return !(Area(*mesh, f) >= minArea); }),
                    mesh->faces.end());
  DropUnusedPoints(mesh);
  Json r;
  r["minArea"] = minArea;
  r["removed"] = before - mesh->faces.size();
  r["facesAfter"] = mesh->faces.size();
  return r;
}

Json SplitNonManifoldVertices(TriangleList* mesh) {
  // Splitting an edge of three faces would leave the extra face as a flat piece that the
  // hole filling closes into a shell of no volume, and the engine's weld joins it back.
  const size_t droppedFaces = DropFacesBeyondTwoPerEdge(mesh);
  const size_t before = mesh->points.size();
  Surface surface;
  bool orientable = true;
  size_t pinched = 0;
  if (!ToSurface(*mesh, &surface)) {
    // Non-manifold edges or clashing orientations: the soup is split along them and
    // oriented where it can be.
    std::vector<Point3> points;
    points.reserve(mesh->points.size());
    for (const auto& p : mesh->points) points.emplace_back(p[0], p[1], p[2]);
    std::vector<std::vector<std::size_t>> faces;
    faces.reserve(mesh->faces.size());
    for (const auto& f : mesh->faces) faces.push_back({f[0], f[1], f[2]});
    orientable = PMP::orient_polygon_soup(points, faces);
    surface.clear();
    PMP::polygon_soup_to_polygon_mesh(points, faces, surface);
  }
  pinched = PMP::duplicate_non_manifold_vertices(surface);
  surface.collect_garbage();
  FromSurface(surface, mesh);
  Json r;
  r["verticesBefore"] = before;
  r["verticesAfter"] = mesh->points.size();
  r["split"] = mesh->points.size() - before;
  r["pinchedVertices"] = pinched;
  r["orientedWithoutSplitting"] = orientable;
  r["droppedFaces"] = droppedFaces;
  return r;
}

Json FillHoles(TriangleList* mesh, int maxHoleEdges) {
  Surface surface;
  Json r;
  r["maxHoleEdges"] = maxHoleEdges;
  if (!ToSurface(*mesh, &surface)) {
    r["error"] = "mesh is not a surface";
    r["holes"] = 0;
    r["filled"] = 0;
    r["facesAdded"] = 0;
    return r;
  }
  std::vector<Surface::Halfedge_index> borders;
  PMP::extract_boundary_cycles(surface, std::back_inserter(borders));
  size_t filled = 0, added = 0, tooLarge = 0, failed = 0, fanned = 0, largest = 0;
  for (auto h : borders) {
    size_t edges = 0;
    for (auto e : CGAL::halfedges_around_face(h, surface)) {
      (void)e;
      ++edges;
    }
    largest = std::max(largest, edges);
    if (maxHoleEdges > 0 && static_cast<long>(edges) > maxHoleEdges) {
      ++tooLarge;
      continue;
    }
    std::vector<Surface::Face_index> patch;
    // The search for the best patch grows fast with the hole's edges (in space even the
    // Delaunay one: a one-sided strip of 4000 border edges took minutes): a scan's open base
    // of thousands of edges is triangulated in its plane when it lies flat enough and
    // projects to a simple polygon, and otherwise closed by a fan from its centre.
    if (edges <= kExhaustiveHoleEdges) {
      PMP::triangulate_hole(surface, h, std::back_inserter(patch));
    } else {
      PMP::triangulate_hole(surface, h, std::back_inserter(patch),
                            CGAL::parameters::use_2d_constrained_delaunay_triangulation(true)
                                .use_delaunay_triangulation(false)
                                .do_not_use_cubic_algorithm(true));
      if (patch.empty()) {
        patch = FanHole(surface, h);
        if (!patch.empty()) ++fanned;
      }
    }
    if (patch.empty()) {
      ++failed;
      continue;
    }
    ++filled;
    added += patch.size();
  }
  surface.collect_garbage();
  FromSurface(surface, mesh);
  r["holes"] = borders.size();
  r["filled"] = filled;
  r["facesAdded"] = added;
  r["tooLarge"] = tooLarge;
  r["failed"] = failed;
  r["fanned"] = fanned;
  r["largestHoleEdges"] = largest;
  return r;
}

Json FixNormals(TriangleList* mesh) {
  Json r;
  // Components that enclose nothing go first: they have no inside to turn outward.
  size_t emptyComponents = 0;
  {
    size_t count = 0;
    const std::vector<uint32_t> label = ComponentOfFaces(*mesh, &count);
    const std::vector<Extent> extent = ExtentOfComponents(*mesh, label, count);
    std::vector<uint8_t> empty(count, 0);
    for (size_t c = 0; c < count; ++c) {
      if (EnclosesNothing(extent[c])) {
        empty[c] = 1;
        ++emptyComponents;
      }
    }
    if (emptyComponents) {
      size_t w = 0;
      for (size_t i = 0; i < mesh->faces.size(); ++i) {
        if (!empty[label[i]]) mesh->faces[w++] = mesh->faces[i];
      }
      mesh->faces.resize(w);
      DropUnusedPoints(mesh);
    }
  }
  r["droppedComponents"] = emptyComponents;
  Surface surface;
  const bool surfaceOk = ToSurface(*mesh, &surface);
  size_t flipped = 0, components = 0;
  if (surfaceOk && CGAL::is_closed(surface)) {
    // Nested shells keep their voids inward.
    PMP::orient_to_bound_a_volume(surface);
    std::vector<std::array<uint32_t, 3>> before = mesh->faces;
    FromSurface(surface, mesh);
    for (size_t i = 0; i < before.size() && i < mesh->faces.size(); ++i) {
      std::array<uint32_t, 3> a = before[i], b = mesh->faces[i];
      std::rotate(b.begin(), std::find(b.begin(), b.end(), a[0]), b.end());
      if (a != b) ++flipped;
    }
    ComponentOfFaces(*mesh, &components);
    r["closed"] = true;
  } else {
    // Open pieces: each is turned so that its signed volume is positive.
    const std::vector<uint32_t> label = ComponentOfFaces(*mesh, &components);
    const std::vector<Extent> extent = ExtentOfComponents(*mesh, label, components);
    for (size_t i = 0; i < mesh->faces.size(); ++i) {
      if (extent[label[i]].volume < 0) {
        std::swap(mesh->faces[i][1], mesh->faces[i][2]);
        ++flipped;
      }
    }
    r["closed"] = false;
  }
  r["components"] = components;
  r["flippedFaces"] = flipped;
  return r;
}

}  // namespace meshfix
