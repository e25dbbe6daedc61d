// Whether faces of the current mesh cross each other. A repair can close a mesh whose
// surface then passes through itself (a one-sided strip closed by its own border): every
// edge is paired, so the engine builds it alone, but every boolean with it fails.
#include <unordered_set>

#include <CGAL/Polygon_mesh_processing/self_intersections.h>

#include "surface.h"

namespace PMP = CGAL::Polygon_mesh_processing;

namespace meshfix {

namespace {

// Pairs beyond this are not needed to say the mesh is no clean solid; stopping there keeps
// a badly crossed mesh from costing time and memory for every pair.
constexpr size_t kMaxPairs = 10000;

struct Enough {};

struct PairCounter {
  std::unordered_set<uint32_t>* faces;
  size_t* pairs;
  PairCounter& operator*() { return *this; }
  PairCounter& operator++() { return *this; }
  PairCounter operator++(int) { return *this; }
  PairCounter& operator=(const std::pair<Surface::Face_index, Surface::Face_index>& p) {
    faces->insert(static_cast<uint32_t>(p.first.idx()));
    faces->insert(static_cast<uint32_t>(p.second.idx()));
    if (++*pairs >= kMaxPairs) throw Enough();
    return *this;
  }
};

}  // namespace

Json CheckCrossing(const TriangleList& mesh) {
  Json r;
  Surface surface;
  // A mesh the halfedge form cannot hold (an edge of four faces) is not judged here.
  if (!ToSurface(mesh, &surface)) {
    r["checked"] = false;
    return r;
  }
  std::unordered_set<uint32_t> faces;
  size_t pairs = 0;
  bool capped = false;
  try {
    PMP::self_intersections(surface, PairCounter{&faces, &pairs});
  } catch (const Enough&) {
    capped = true;
  }
  r["checked"] = true;
  r["crossingFaces"] = faces.size();
  r["crossingCapped"] = capped;
  return r;
}

}  // namespace meshfix
