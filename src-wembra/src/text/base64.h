// Standard base64 with padding: an encoder and a strict decoder.
#pragma once

#include <string>
#include <string_view>

namespace vexa3d {

std::string base64_encode(std::string_view bytes);

struct Base64Result {
  bool ok = false;
  std::string bytes;   // decoded bytes when ok
  std::string reason;  // why decoding failed otherwise
};

// Accepts only the standard alphabet, whole groups of four with "=" padding
// and zero unused bits in the last symbol. The empty text decodes to nothing.
// Faults are reported in this order: symbols left to right, length, padding,
// unused bits.
Base64Result base64_decode_strict(std::string_view text);

}  // namespace vexa3d
