// A view of a mesh's vertex positions that checks the request's deadline now and then.
// CGAL's search for pairs of overlapping boxes (corefinement, self-intersection test)
// reports no progress, but reads positions throughout: reading them through this map lets
// those long steps stop at the time limit too.
#pragma once

#include <boost/property_map/property_map.hpp>

#include "kernel/manifold.h"

namespace kernel {

// One clock read per this many position reads: far below the cost of the reads.
constexpr unsigned kReadsPerDeadlineCheck = 1u << 14;

inline void CountPositionRead(const char* what) {
  static unsigned reads = 0;
  if (++reads % kReadsPerDeadlineCheck == 0) CheckTimeLimit(what);
}

template <class Map>
struct DeadlinePoints {
  using key_type = typename boost::property_traits<Map>::key_type;
  using value_type = typename boost::property_traits<Map>::value_type;
  using reference = const value_type&;
  using category = boost::read_write_property_map_tag;
  Map base;
  const char* what;

  friend reference get(const DeadlinePoints& m, key_type k) {
    CountPositionRead(m.what);
    return get(m.base, k);
  }
  friend void put(const DeadlinePoints& m, key_type k, const value_type& v) { put(m.base, k, v); }
};

template <class Mesh>
DeadlinePoints<typename Mesh::template Property_map<typename Mesh::Vertex_index, typename Mesh::Point>>
DeadlinePointsOf(const Mesh& m, const char* what) {
  return {m.points(), what};
}

}  // namespace kernel
