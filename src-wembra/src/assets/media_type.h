// Media types of served files: by content signature first, then by extension.
#pragma once

#include <string>
#include <string_view>

namespace vexa3d {

// From the content's signature, or "" when it has none we know.
std::string media_type_from_content(std::string_view content);

// From the extension of `path` (any case), or "" when it is not in our table.
std::string media_type_from_extension(std::string_view path);

// Signature, then extension, then application/octet-stream.
std::string media_type(std::string_view content, std::string_view requested_path);

}  // namespace vexa3d
