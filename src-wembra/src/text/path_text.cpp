/*
 * Works on paths and file URLs purely as text, without looking at the disk. The extension test
 * builds on the last-name rule, so trailing separators do not hide an extension. URLs are cut and
 * split first and decoded afterwards, so an escaped character cannot act as URL syntax.
 */
#include "text/path_text.h"

#include "assets/asset_server.h"
#include "text/ascii.h"

namespace vexa3d {

std::optional<std::string> last_component(std::string_view path) {
  // Drop trailing separators and "." names; what remains ends in the name.
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path == ".") return std::nullopt;
    // Removing "/." can expose another separator, hence the loop: "/a/b/./" becomes "/a/b/.", then
    // "/a/b".
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  if (path.empty()) return std::nullopt;
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  return std::string(name);
}

bool has_lumo_extension(std::string_view path) {
  const auto name = last_component(path);
  if (!name) return false;
  const auto dot = name->rfind('.');
  // The dot at index 0 makes ".lumo" a plain hidden name, not a document.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = name->substr(dot + 1);
  if (ext.size() != 4) return false;
  return ascii_lower(ext) == "lumo";
}

std::optional<std::string> file_url_to_path(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size()) return std::nullopt;
  if (!starts_with_nocase(url, kScheme)) return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  // Cutting before decoding keeps an escaped "%3F" or "%23" as part of the file name.
  const auto cut = rest.find_first_of("?#");
  if (cut != std::string_view::npos) rest = rest.substr(0, cut);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;  // no hierarchical path
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string path;
  std::string_view segments = rest.substr(slash + 1);
  for (;;) {
    const auto next = segments.find('/');
    path += "/";
    path += percent_decode(segments.substr(0, next));
    if (next == std::string_view::npos) break;
    segments = segments.substr(next + 1);
  }
  return path;
}

}  // namespace vexa3d
