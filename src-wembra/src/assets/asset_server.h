// Which asset answers a request path of the application's own URL scheme.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.h"

namespace vexa3d {

struct AssetResponse {
  int status = 500;
  std::string media_type;
  std::shared_ptr<const std::string> body;  // never null
  std::string key;  // the entry served; empty on failure
};

// Tries the key, key + ".html", key + "/index.html", then "/index.html"; a
// damaged stream counts as missing. The index, which also answers every
// unknown path, is decoded once and then shared; every other entry is
// decoded for its request, so that the page's megabytes are not held twice.
class AssetServer {
 public:
  // `table` must outlive the server.
  explicit AssetServer(const AssetTable& table) : table_(table) {}
  AssetResponse serve(std::string_view request_path) const;

 private:
  // The decoded index; null when it is missing or damaged.
  std::shared_ptr<const std::string> index() const;

  const AssetTable& table_;
  mutable std::once_flag index_once_;
  mutable std::shared_ptr<const std::string> index_;
};

inline constexpr std::string_view kIndexKey = "/index.html";

// Percent-decodes `text`; bytes that do not form UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace vexa3d
