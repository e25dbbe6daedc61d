// Documents that more than one test of the tool builds.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace clitest {

// Boolean chains as children build them, one step at a time: n cubes of 10 mm, each turned
// 15 degrees about x and 3 i about z, in rows of ten 6 mm apart, united step by step by
// "u1" ... "u<n-1>" (each step hidden and named by the next only, the last one shown), and
// the same cubes in one union "one".
std::string ChainOfUnions(int n);

// Operands whose rounded doubles cross themselves only where slivers a hair thick were left:
// a sphere's remains after an intersection with a large triangle, turned into a half ring.
extern const char* const kRoundedSliverRing;

// A cut thread intersected with a turned copy of itself and moved ("b3"): its exact result
// crosses itself once rounded to doubles, and no mending of the doubles finds a clean
// surface. "beside" intersects it and a sphere beside it with the cut thread ("b2"), "meet"
// intersects it with a cube.
extern const char* const kCrossingThreadCut;

// The rows of import_rows.json (written by import_rows.js with manifold-3d's figures), STL
// imports whose shells touch or repeat and ones that give no solid: each
// with "name", "objects", "attachments", "vid" and either "volume" and "area", or "empty"
// and the "stderr" it says, or the message it "fails" with.
std::vector<nlohmann::json> ImportRows();
// The row's name as a test name (letters, digits and "_").
std::string ImportRowName(const nlohmann::json& row);
// The design document of such a row.
nlohmann::json ImportRowDocument(const nlohmann::json& row);

}  // namespace clitest
