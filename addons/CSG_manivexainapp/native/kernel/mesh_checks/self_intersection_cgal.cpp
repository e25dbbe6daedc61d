#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

#include <vector>

#include "kernel/self_intersection.h"

namespace kernel {

bool SelfIntersects(const Manifold& solid) {
  if (solid.IsEmpty()) return false;
  using K = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Mesh = CGAL::Surface_mesh<K::Point_3>;
  const MeshGL64 g = solid.GetMeshGL64();
  Mesh m;
  std::vector<Mesh::Vertex_index> v;
  v.reserve(g.NumVert());
  for (size_t i = 0; i < g.NumVert(); ++i) {
    const double* p = &g.vertProperties[i * g.numProp];
    v.push_back(m.add_vertex(K::Point_3(p[0], p[1], p[2])));
  }
  for (size_t t = 0; t < g.NumTri(); ++t) {
    // A face the halfedge structure cannot take (an edge used twice the same way) is a
    // surface folded onto itself.
    if (m.add_face(v[g.triVerts[3 * t]], v[g.triVerts[3 * t + 1]], v[g.triVerts[3 * t + 2]]) ==
        Mesh::null_face())
      return true;
  }
  return CGAL::Polygon_mesh_processing::does_self_intersect(m);
}

}  // namespace kernel
