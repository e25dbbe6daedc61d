// UTF-8 checks with byte-exact error reports, lossy decoding and trimming.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexa3d {

struct Utf8Error {
  std::size_t valid_up_to = 0;        // index where the bad sequence begins
  std::optional<std::size_t> length;  // none: the input ended inside a sequence

  // "invalid utf-8 sequence of <n> bytes from index <i>" or
  // "incomplete utf-8 byte sequence from index <i>".
  std::string text() const;
};

// First ill-formed sequence of `bytes`, or none when all of it is UTF-8.
std::optional<Utf8Error> check_utf8(std::string_view bytes);

// Replaces each ill-formed sequence (maximal subpart) with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes characters with the Unicode White_Space property from both ends.
// The input must be valid UTF-8.
std::string trim_white_space(std::string_view text);

}  // namespace vexa3d
