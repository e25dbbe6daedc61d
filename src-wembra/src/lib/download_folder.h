// Where the page's download fallback may write: a new file directly in the
// user's download folder.
#pragma once

#include <optional>
#include <string>

namespace vexa3d {

// None when `name` may be created in the download folder, else the refusal.
// A name that begins with "." (hidden files, "." and "..") or holds a path
// separator is refused, so nothing like ~/.profile can be made through it.
std::optional<std::string> download_name_refusal(const std::string& name);

// The download folder: the special folder when it is set, absolute and not
// the home folder itself, else "<home>/Downloads".
std::string download_folder(const char* special_dir, const std::string& home);

}  // namespace vexa3d
