// The common tail of every object build: placement by `rotate` and `move`, and the
// object's colour as three vertex properties.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "kernel/manifold.h"

namespace vexamanifold {

// Rotates about the document origin by Rx * Ry * Rz (the z rotation acts first), angles
// in degrees from `rotate.x/y/z`, then moves by `move.x/y/z`. Steps whose values are all
// 0 are skipped; an empty solid comes back unchanged.
kernel::Manifold ApplyTransformation(const kernel::Manifold& solid, const nlohmann::json& obj);

// A colour with alpha above 00 replaces every property channel by its r, g, b in 0..1.
// Without one (no `color.color`, unreadable text, alpha 00) a solid that already carries
// properties keeps them (it shows its operands' colours); any other becomes pure green.
kernel::Manifold ApplyColorProps(const kernel::Manifold& solid, const nlohmann::json& obj);

struct Rgba {
  int r = 0, g = 0, b = 0, a = 255;
};

// Reads "#rgb", "#rrggbb" or "#rrggbbaa" (the "#" optional). False for any other length
// or a pair that does not begin with a hex digit; a pair is read as far as its hex digits go.
bool ParseColorText(const std::string& text, Rgba* out);

}  // namespace vexamanifold
