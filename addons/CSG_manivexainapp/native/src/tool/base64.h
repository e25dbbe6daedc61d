// Standard base64 with "=" padding and no line breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexamanifold {

std::string Base64Encode(const uint8_t* data, size_t size);

}  // namespace vexamanifold
