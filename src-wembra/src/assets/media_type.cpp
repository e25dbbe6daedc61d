/*
 * Finds a media type by trying the leading bytes, then the extension, then a generic default. An
 * empty string from either of the first two steps means "unknown" and lets media_type go on.
 */
#include "assets/media_type.h"

#include "text/ascii.h"

namespace vexa3d {

namespace {

// substr clamps to the length of s, so content shorter than the prefix compares unequal instead of
// reading past its end.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string media_type_from_content(std::string_view c) {
  using namespace std::string_view_literals;
  if (starts_with(c, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with(c, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts_with(c, "GIF87a"sv) || starts_with(c, "GIF89a"sv)) return "image/gif";
  // RIFF is a container for several formats; the name of the actual one stands at bytes 8 to 11,
  // after the four size bytes.
  if (c.size() >= 12 && starts_with(c, "RIFF"sv) && c.substr(8, 4) == "WEBP"sv) return "image/webp";
  // The sv suffix keeps the leading zero byte. As a plain C string this prefix would be empty and
  // match any content.
  if (starts_with(c, "\0asm"sv)) return "application/wasm";
  if (starts_with(c, "%PDF-"sv)) return "application/pdf";
  if (starts_with(c, "PK\x03\x04"sv)) return "application/zip";
  if (starts_with(c, "wOFF"sv)) return "font/woff";
  if (starts_with(c, "wOF2"sv)) return "font/woff2";
  // Text: an HTML document, after a byte-order mark and leading white space.
  std::string_view t = c;
  if (starts_with(t, "\xEF\xBB\xBF"sv)) t.remove_prefix(3);
  while (!t.empty() && (t[0] == ' ' || t[0] == '\t' || t[0] == '\r' || t[0] == '\n')) {
    t.remove_prefix(1);
  }
  if (starts_with_nocase(t, "<!doctype html") || starts_with_nocase(t, "<html")) {
    return "text/html";
  }
  return "";
}

std::string media_type_from_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  // Only the last path component is searched, so the dot in "/v1.2/readme" is not taken for an
  // extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  // "/a/Photo.JPG" gives "jpg"; for "x.tar.gz" only "gz" counts, which the table does not have.
  const std::string ext = ascii_lower(name.substr(dot + 1));
  static const struct {
    const char* ext;
    const char* type;
  } kTable[] = {
      {"html", "text/html"},        {"htm", "text/html"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"},  {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},     {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"webp", "image/webp"},
      {"ico", "image/x-icon"},      {"ttf", "font/ttf"},
      {"otf", "font/otf"},          {"woff", "font/woff"},
      {"woff2", "font/woff2"},      {"txt", "text/plain"},
      {"xml", "application/xml"},   {"stl", "model/stl"},
      {"lumo", "application/json"}, {"pdf", "application/pdf"},
      {"zip", "application/zip"},
  };
  for (const auto& row : kTable) {
    if (ext == row.ext) return row.type;
  }
  return "";
}

std::string media_type(std::string_view content, std::string_view requested_path) {
  std::string type = media_type_from_content(content);
  if (type.empty()) type = media_type_from_extension(requested_path);
  if (type.empty()) type = "application/octet-stream";
  return type;
}

}  // namespace vexa3d
