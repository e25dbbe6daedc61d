// A solid as a reader that joins corners by index sees it: the 3MF, whose triangles name
// their corners and must have three of them.
#pragma once

#include "kernel/manifold.h"

namespace kernel {

// The solid with the ends of every edge of zero length in doubles joined: triangles that
// this collapses go, and pairs folded onto each other, and parts that then enclose nothing
// (a sliver folded flat). No vertex moves, so the surface is the same; parts that only touch
// (no edge between them) keep their own vertices. The solid
// itself when it has no such edge, or when joining would leave an edge used more often one
// way than the other. Edges that sheets a zero-width strip apart come to share are used
// twice each way, as where two parts meet at exactly one edge.
Manifold CollapseZeroLengthEdges(const Manifold& solid);

}  // namespace kernel
