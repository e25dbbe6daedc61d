/*
 * Shortens paths for message boxes and escapes text for the log. Path lengths are counted in
 * characters over repaired UTF-8, so a cut cannot split a sequence.
 */
#include "text/message_text.h"

#include <vector>

#include "text/utf8.h"

namespace vexa3d {

std::string path_in_message(std::string_view path, std::size_t max_chars) {
  std::string text = utf8_lossy(path);
  // Where each character begins; the text is valid UTF-8 now.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  // Smaller limits return the text whole: at 0 the subtraction below would wrap, and at 1 the tail
  // index would lie past the end.
  if (starts.size() <= max_chars || max_chars < 3) return text;
  const std::size_t kept = max_chars - 1;  // one character is the "…"
  // With the limit 160, 159 characters are kept: 63 at the front and 96 at the end.
  const std::size_t head = kept * 2 / 5;   // the end names the file: more of it
  const std::size_t tail = kept - head;
  return text.substr(0, starts[head]) + "\u2026" + text.substr(starts[starts.size() - tail]);
}

std::string one_line(std::string_view text) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        // Bytes from 0x80 up pass unchanged, so UTF-8 letters stay readable.
        if (b < 0x20 || b == 0x7F) {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace vexa3d
