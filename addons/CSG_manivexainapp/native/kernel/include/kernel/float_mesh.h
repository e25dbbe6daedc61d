// A solid as readers see it that get its positions as single floats: the mesh reply (which
// the page writes as STL, whose readers join corners by position) and the 3MF (read into
// floats, joined by index). Distinct doubles can round to one float, and an edge shorter
// than float resolution then has no length at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/manifold.h"

namespace kernel {

// Triangles whose corners are not three different vertices, and edges not used as often in
// one direction as in the other. Both zero: closed and consistently oriented. An edge where
// two parts touch (used twice each way) counts as closed: it appears by index where parts
// meet at exactly one edge and by float position where the kernel moved them apart by less
// than float resolution. Such edges are counted as shared: a reader that pairs the triangles
// at an edge in file order (a slicer's STL reader) may pair two that face the same way and
// find the edge open.
struct Closedness {
  size_t collapsedTriangles = 0;
  size_t unpairedEdges = 0;
  size_t sharedEdges = 0;
  bool Closed() const { return collapsedTriangles == 0 && unpairedEdges == 0; }
  // Closed, with every edge used once each way.
  bool Paired() const { return Closed() && sharedEdges == 0; }
};

// Judged by the indices as they stand (three per triangle).
Closedness ClosednessByIndex(const std::vector<uint64_t>& triVerts);
// Judged with vertices joined by float position, as an STL reader joins them (0 and -0 as
// one); the first three properties of each vertex are its position.
Closedness ClosednessByFloatPosition(const MeshGL& mesh);

// The distance between neighbouring floats at a coordinate of this size: what rounding to
// float can move a point by twice over. A parting or nudge that must survive the float reply
// is a few of these wide at the solid's coordinates.
double FloatStep(double magnitude);
// The largest coordinate of the solid in size (0 for the empty solid).
double LargestCoordinate(const Manifold& solid);

// Faults of a float mesh that closedness does not show, with corners joined by float position
// as an STL reader joins them: pairs of faces that meet beyond the edge or corner they share
// (a sliver that rounding turned over lies folded onto its neighbour) or that meet at all
// when they share none, and faces whose three corners lie on one line. Faces with two
// corners at one position are left to Closedness. By exact predicates on the floats.
struct FloatCrossings {
  size_t crossingPairs = 0;
  size_t flatFaces = 0;
  bool None() const { return crossingPairs == 0 && flatFaces == 0; }
};
FloatCrossings CrossingsByFloatPosition(const MeshGL& mesh);

// The solid with every position rounded to float (-0 to 0) and the ends of every edge that
// this makes zero long joined; triangles that collapse go, and pairs folded onto each other.
// Parts that only touch (no edge between them) keep their own vertices. When the rounded
// mesh is not closed by float position with every edge used once each way, vertices at one
// float position are joined as well (a sliver a hair wide folds away), and vertices that
// then pinch two fans apart are given a copy per fan. Where parts still share an edge by
// float position (the kernel moved them apart by less than a float step), the ends of the
// edge on all but one part are moved by one float step the way they lay from the first in
// doubles (on fewer axes where that keeps the faces at the vertex facing as in doubles), and
// a corner of each face that rounding turned over is stepped back where one float step
// turns fewer faces at it, when that leaves the surface uncrossed. The result is checked by
// the caller (ClosednessByFloatPosition of its GetMeshGL()), or by RoundForReply.
Manifold RoundToFloat(const Manifold& solid);

// RoundToFloat's result with its verdict as a reader gets it, each check made once: the
// rounding tries are judged on their way, and the one returned is not judged again.
struct FloatReply {
  Manifold solid;
  Closedness closedness;
  FloatCrossings crossings;
  bool Sound() const { return !solid.IsEmpty() && closedness.Closed() && crossings.None(); }
};
FloatReply RoundForReply(const Manifold& solid);

// The solid as a reader that joins corners by index sees it (the 3MF, whose triangles name
// their corners and must have three of them): the ends of every edge of zero length in
// doubles joined; triangles that this collapses go, and pairs folded onto each other, and
// parts that then enclose nothing (a sliver folded flat). No vertex moves, so the surface is
// the same; parts that only touch (no edge between them) keep their own vertices. The solid
// itself when it has no such edge, or when joining would leave an edge used more often one
// way than the other. Edges that sheets a zero-width strip apart come to share are used
// twice each way, as where two parts meet at exactly one edge.
Manifold CollapseZeroLengthEdges(const Manifold& solid);

}  // namespace kernel
