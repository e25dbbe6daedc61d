// The halfedge form of the current mesh, for the stages that need one (crossing.cpp,
// decimate.cpp, repair.cpp only: CGAL headers are costly to compile).
#pragma once

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include "mesh.h"

namespace meshfix {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Surface = CGAL::Surface_mesh<Point3>;

// Face i of the list becomes face i of the surface. False when a face would break the
// halfedge structure (a non-manifold edge, or a neighbour of opposite orientation).
inline bool ToSurface(const TriangleList& mesh, Surface* surface) {
  surface->clear();
  surface->reserve(mesh.points.size(), mesh.faces.size() * 3 / 2 + 3, mesh.faces.size());
  for (const auto& p : mesh.points) surface->add_vertex(Point3(p[0], p[1], p[2]));
  for (const auto& f : mesh.faces) {
    const auto face = surface->add_face(Surface::Vertex_index(f[0]), Surface::Vertex_index(f[1]),
                                         Surface::Vertex_index(f[2]));
    if (face == Surface::null_face()) return false;
  }
  return true;
}

// Vertices and faces in index order; the surface must hold no removed elements.
inline void FromSurface(const Surface& surface, TriangleList* mesh) {
  mesh->points.clear();
  mesh->faces.clear();
  mesh->points.reserve(surface.number_of_vertices());
  mesh->faces.reserve(surface.number_of_faces());
  for (auto v : surface.vertices()) {
    const Point3& p = surface.point(v);
    mesh->points.push_back({p.x(), p.y(), p.z()});
  }
  for (auto f : surface.faces()) {
    std::array<uint32_t, 3> tri{};
    int k = 0;
    for (auto v : CGAL::vertices_around_face(surface.halfedge(f), surface)) {
      if (k < 3) tri[k] = static_cast<uint32_t>(v.idx());
      ++k;
    }
    if (k == 3) mesh->faces.push_back(tri);
  }
}

}  // namespace meshfix
