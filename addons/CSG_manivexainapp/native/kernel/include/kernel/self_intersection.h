// Whether a solid's surface crosses itself, for builders that write their own meshes and
// must not hand on one that only looks closed.
#pragma once

#include "kernel/manifold.h"

namespace kernel {

// True when two faces that share no edge or corner meet, by exact predicates. Faces that
// share a corner count only when they overlap beyond it.
bool SelfIntersects(const Manifold& solid);

}  // namespace kernel
