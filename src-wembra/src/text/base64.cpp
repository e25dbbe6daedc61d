/*
 * Turns bytes into padded base64 text and back, accepting only the one text that the encoder would
 * produce for the same bytes. Encoding packs three bytes into a 24-bit number and cuts it into
 * four 6-bit indexes into the alphabet. Decoding settles each possible fault first and then shifts
 * symbols into bytes, so its output loop needs no checks. Neither direction keeps state between
 * calls.
 */
#include "text/base64.h"

namespace vexa3d {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Yields -1 outside the alphabet, "=" included, so a caller has to test the sign before using the
// value as bits.
int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Base64Result failure(std::string reason) { return {false, {}, std::move(reason)}; }

// Prints the byte as a decimal number, which keeps control bytes readable: "-" at index 2 gives
// "Invalid symbol 45, offset 2."
Base64Result invalid_symbol(std::string_view text, std::size_t i) {
  return failure("Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) +
                 ", offset " + std::to_string(i) + ".");
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Without the unsigned cast a byte from 0x80 up could turn negative and set the higher bits of
  // the group.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const unsigned v = b(i) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const unsigned v = (b(i) << 16) | (b(i + 1) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Base64Result base64_decode_strict(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t data_len = text.find('=');
  if (data_len == std::string_view::npos) data_len = n;

  for (std::size_t i = 0; i < data_len; ++i) {
    if (symbol_value(text[i]) < 0) return invalid_symbol(text, i);
  }
  // Anything after the first "=" other than more "=" makes that "=" misplaced.
  for (std::size_t i = data_len; i < n; ++i) {
    if (text[i] != '=') return invalid_symbol(text, data_len);
  }

  const std::size_t rem = data_len % 4;
  const std::size_t pads = n - data_len;
  if (pads > 0 && rem < 2) return invalid_symbol(text, data_len);  // "=" after 0 or 1 symbols
  if (pads == 0 && rem == 1) return failure("Invalid input length: " + std::to_string(n));
  if (rem >= 2) {
    const std::size_t needed = 4 - rem;
    if (pads < needed) return failure("Invalid padding");
    // The offset names the first surplus "=": "QQ===" has two symbols and needs two pads, so
    // offset 4 is reported.
    if (pads > needed) return invalid_symbol(text, data_len + needed);
    const std::size_t last = data_len - 1;
    // Two symbols carry 12 bits for one byte, leaving 4 unused; three carry 18 for two bytes,
    // leaving 2. "QQ==" passes because Q is 16, while "QR==" fails because R is 17.
    const int unused_mask = rem == 2 ? 0x0F : 0x03;
    if (symbol_value(text[last]) & unused_mask) {
      return failure("Invalid last symbol " +
                     std::to_string(static_cast<unsigned char>(text[last])) + ", offset " +
                     std::to_string(last) + ".");
    }
  }

  std::string out;
  out.reserve(data_len / 4 * 3 + 2);
  unsigned acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    // Old bits may shift out at the top of the unsigned accumulator; at most 6 earlier bits are
    // still needed here.
    acc = (acc << 6) | static_cast<unsigned>(symbol_value(text[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return {true, std::move(out), {}};
}

}  // namespace vexa3d
