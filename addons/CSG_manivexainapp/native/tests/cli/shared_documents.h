// Documents that more than one test of the tool builds.
#pragma once

#include <string>

namespace clitest {

// Boolean chains as children build them, one step at a time: n cubes of 10 mm, each turned
// 15 degrees about x and 3 i about z, in rows of ten 6 mm apart, united step by step by
// "u1" ... "u<n-1>" (each step hidden and named by the next only, the last one shown), and
// the same cubes in one union "one".
std::string ChainOfUnions(int n);

// Operands whose rounded doubles cross themselves only where slivers a hair thick were left:
// a sphere's remains after an intersection with a large triangle, turned into a half ring.
extern const char* const kRoundedSliverRing;

}  // namespace clitest
