/*
 * Keeps the entries sorted by key for binary search and unpacks a stored stream on request. Lookup
 * returns a view of the compressed bytes, which the caller passes to brotli_decode.
 */
#include "assets/asset_table.h"

#include <algorithm>

#include <brotli/decode.h>

namespace vexa3d {

AssetTable::AssetTable(std::vector<AssetEntry> entries) : entries_(std::move(entries)) {
  std::sort(entries_.begin(), entries_.end(),
            [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
}

std::optional<std::string_view> AssetTable::find(std::string_view key) const {
  // lower_bound gives the first key not less than the wanted one, so equality must still be
  // checked.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return it->brotli;
}

std::optional<std::string> brotli_decode(std::string_view stream) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  const auto* next_in = reinterpret_cast<const uint8_t*>(stream.data());
  size_t avail_in = stream.size();
  BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  uint8_t buf[4096];
  // Each turn fills at most 4096 bytes and appends the part used; 10,000 bytes take at least three
  // turns. A truncated stream asks for more input, which ends the loop and fails the check below.
  while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = buf;
    size_t avail_out = sizeof buf;
    rc = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buf), sizeof buf - avail_out);
  }
  BrotliDecoderDestroyInstance(st);
  // Bytes after the end of the stream also mean a damaged entry.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

}  // namespace vexa3d
