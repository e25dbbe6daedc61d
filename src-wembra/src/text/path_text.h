// Path and file-URL text rules shared by the document hand-over and the
// command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexa3d {

// The last name of `path`: a trailing "/" or "/." is ignored; none for the
// root, "..", or an empty path.
std::optional<std::string> last_component(std::string_view path);

// True when the last name has an extension "lumo" in any ASCII case. A name
// whose only dot is its first character has no extension.
bool has_lumo_extension(std::string_view path);

// The local path of a file URL with an empty or "localhost" host, each
// segment percent-decoded (bytes that are not UTF-8 become U+FFFD); none for
// any other URL.
std::optional<std::string> file_url_to_path(std::string_view url);

}  // namespace vexa3d
