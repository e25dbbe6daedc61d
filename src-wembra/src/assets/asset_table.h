// The page's files, each stored as one brotli stream under "/" plus its path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa3d {

struct AssetEntry {
  std::string_view key;
  std::string_view brotli;
};

class AssetTable {
 public:
  AssetTable() = default;
  // `entries` need not be sorted; the views must outlive the table.
  explicit AssetTable(std::vector<AssetEntry> entries);

  // Exact-key lookup of the stored stream.
  std::optional<std::string_view> find(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<AssetEntry> entries_;  // sorted by key
};

// The table generated from the built page at build time.
const AssetTable& embedded_assets();

// Decompresses one stream; none when it is damaged or truncated.
std::optional<std::string> brotli_decode(std::string_view stream);

}  // namespace vexa3d
