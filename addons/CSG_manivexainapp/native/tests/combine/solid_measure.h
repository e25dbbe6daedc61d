// Measures built solids and small design documents for the combine tests.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/manifold.h"

namespace combinetest {

using nlohmann::json;

// A cube object of the given size at `move`, optionally coloured.
json CubeObject(const std::string& vid, double sx, double sy, double sz,
                std::array<double, 3> move = {0, 0, 0}, const std::string& color = "");
// {"objects": [...], "attachments": [...]}; vectors, so that one element stays a list.
json Document(const std::vector<json>& objects, const std::vector<json>& attachments = {});

// A binary STL of the mesh, base64 encoded, and the attachment that holds it.
std::string StlBase64(const kernel::MeshGL& mesh);
json Stl(const std::string& vid, const std::string& content, const std::string& filetype = "model/stl");

// Builds `vid` of the document through a fresh pipeline.
kernel::Manifold BuildDoc(const json& doc, const std::string& vid, bool colours = false);

struct Extent {
  std::array<double, 3> min{}, max{};
};
Extent ExtentOf(const kernel::Manifold& solid);

// Connected pieces of the surface (vertices joined by position), each with its extent,
// sorted by min x, then min y, then min z.
std::vector<Extent> Pieces(const kernel::Manifold& solid);

// The distinct vertex colours of a coloured solid, each channel as a byte 0..255.
std::set<std::array<int, 3>> Colours(const kernel::Manifold& solid);

}  // namespace combinetest
