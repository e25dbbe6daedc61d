/*
 * Turns a request path into an asset key, looks it up, decompresses the entry and names its media
 * type. serve does the work with percent_decode, while index keeps the one body that is shared
 * between requests.
 */
#include "assets/asset_server.h"

#include "assets/media_type.h"
#include "text/utf8.h"

namespace vexa3d {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" becomes "A", while "%4" or "%zz" is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return utf8_lossy(bytes);
}

std::shared_ptr<const std::string> AssetServer::index() const {
  // call_once makes concurrent first requests wait for one decoding. A failure is remembered too,
  // since index_ then stays null for good.
  std::call_once(index_once_, [this] {
    const auto stream = table_.find(kIndexKey);
    if (!stream) return;
    if (auto body = brotli_decode(*stream)) index_ = std::make_shared<const std::string>(std::move(*body));
  });
  return index_;
}

AssetResponse AssetServer::serve(std::string_view request_path) const {
  std::string_view path = request_path;
  // One trailing slash is dropped before decoding, so "/" becomes empty and asks for index.html,
  // and "/help/" is looked up like "/help".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::string decoded = percent_decode(path);
  const std::string file = decoded.empty() ? std::string("index.html") : decoded.substr(1);
  const std::string key = !file.empty() && file[0] == '/' ? file : "/" + file;

  const std::string candidates[] = {key, key + ".html", key + "/index.html", std::string(kIndexKey)};
  for (const auto& candidate : candidates) {
    std::shared_ptr<const std::string> body;
    if (candidate == kIndexKey) {
      body = index();
    } else if (const auto stream = table_.find(candidate)) {
      if (auto decoded_body = brotli_decode(*stream)) {
        body = std::make_shared<const std::string>(std::move(*decoded_body));
      }
    }
    // A missing or damaged entry moves on to the next candidate; the 500 below is reached only
    // when the index fails as well.
    if (!body) continue;
    AssetResponse response;
    response.status = 200;
    // Content first, then the extension of what was asked for, never of the
    // fallback: the index served for /missing.json is known by its content.
    response.media_type = media_type(*body, decoded);
    response.body = std::move(body);
    response.key = candidate;
    return response;
  }
  AssetResponse failure;
  failure.status = 500;
  failure.media_type = "text/plain";
  failure.body = std::make_shared<const std::string>("asset not found: " + std::string(request_path));
  return failure;
}

}  // namespace vexa3d
