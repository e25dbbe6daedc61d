/*
 * Validates, repairs and trims UTF-8 held in plain byte strings. One sequence checker serves both
 * the strict check, which stops at its first error, and the lossy copy, which writes a replacement
 * and goes on behind the error. Trimming skips that checker and decodes directly, so text of
 * unknown origin has to be checked or repaired before it.
 */
#include "text/utf8.h"

namespace vexa3d {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence at `i`, or the error. Follows the "maximal subpart"
// rule: the error covers the longest prefix that could still have become valid.
std::optional<Utf8Error> sequence_at(std::string_view s, std::size_t i, std::size_t* len) {
  // Past the end this gives -1, which no byte can equal, so cut-off input stays distinct from a
  // wrong byte.
  auto at = [&](std::size_t k) -> int {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1;
  };
  auto fail = [&](std::optional<std::size_t> n) { return Utf8Error{i, n}; };
  const int first = at(0);
  if (first < 0x80) {
    *len = 1;
    return std::nullopt;
  }
  int width = 0;
  // 0xC0 and 0xC1 could only start overlong forms, bytes above 0xF4 would pass U+10FFFF, and 0x80
  // to 0xBF cannot start a sequence.
  if (first >= 0xC2 && first <= 0xDF) width = 2;
  else if (first >= 0xE0 && first <= 0xEF) width = 3;
  else if (first >= 0xF0 && first <= 0xF4) width = 4;
  else return fail(1);

  const int second = at(1);
  if (second < 0) return fail(std::nullopt);
  bool second_ok = false;
  switch (width) {
    case 2: second_ok = is_continuation(second); break;
    case 3:
      // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
      // encode a surrogate.
      if (first == 0xE0) second_ok = second >= 0xA0 && second <= 0xBF;
      else if (first == 0xED) second_ok = second >= 0x80 && second <= 0x9F;
      else second_ok = is_continuation(second);
      break;
    case 4:
      // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would
      // exceed U+10FFFF.
      if (first == 0xF0) second_ok = second >= 0x90 && second <= 0xBF;
      else if (first == 0xF4) second_ok = second >= 0x80 && second <= 0x8F;
      else second_ok = is_continuation(second);
      break;
  }
  if (!second_ok) return fail(1);
  for (int k = 2; k < width; ++k) {
    const int b = at(k);
    if (b < 0) return fail(std::nullopt);
    // Only the k good bytes count as the error: E2 82 41 reports length 2, and 41 is read again as
    // "A".
    if (!is_continuation(b)) return fail(k);
  }
  *len = width;
  return std::nullopt;
}

// Decodes the code point of a valid sequence at `i`.
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t* len) {
  // There is no bounds check here: a cut-off sequence would read past the view.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char first = b(0);
  if (first < 0x80) { *len = 1; return first; }
  if (first < 0xE0) { *len = 2; return ((first & 0x1F) << 6) | (b(1) & 0x3F); }
  if (first < 0xF0) {
    *len = 3;
    return ((first & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  *len = 4;
  return ((first & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string Utf8Error::text() const {
  if (length) {
    return "invalid utf-8 sequence of " + std::to_string(*length) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Error> check_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len = 0;
    if (auto err = sequence_at(bytes, i, &len)) return err;
    i += len;
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len = 0;
    if (auto err = sequence_at(bytes, i, &len)) {
      out += "\xEF\xBF\xBD";
      // An error without a length means the input ended inside a sequence, so the whole rest
      // becomes a single U+FFFD.
      i += err->length ? *err->length : bytes.size() - i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!is_white_space(code_point_at(text, begin, &len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  // Steps back over continuation bytes to the start of the last character. Text that is all white
  // space was used up by the first loop, so this one does not run.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t len = 0;
    if (!is_white_space(code_point_at(text, start, &len))) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace vexa3d
