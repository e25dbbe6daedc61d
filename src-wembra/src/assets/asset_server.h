// Which asset answers a request path of the application's own URL scheme.
#pragma once

#include <string>
#include <string_view>

#include "assets/asset_table.h"

namespace vexa3d {

struct AssetResponse {
  int status = 500;
  std::string media_type;
  std::string body;
  std::string key;  // the entry served; empty on failure
};

// Tries the key, key + ".html", key + "/index.html", then "/index.html"; a
// damaged stream counts as missing. Nothing is cached.
AssetResponse serve_asset(const AssetTable& table, std::string_view request_path);

// Percent-decodes `text`; bytes that do not form UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace vexa3d
