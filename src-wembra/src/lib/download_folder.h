// Where the page's download fallback may write: a new file directly in the
// user's download folder.
#pragma once

#include <optional>
#include <cstddef>
#include <string>

#include "lib/result.h"

namespace vexa3d {

// None when `name` may be created in the download folder, else the refusal.
// A name that begins with "." (hidden files, "." and "..") or holds a path
// separator is refused, so nothing like ~/.profile can be made through it.
std::optional<std::string> download_name_refusal(const std::string& name);

// The download folder: the special folder when it is set, absolute and not
// the home folder itself, else "<home>/Downloads".
std::string download_folder(const char* special_dir, const std::string& home);

// The n-th name for `name` when it is taken, as file managers and browsers
// number them: "teil.stl", "teil (2).stl", "teil (3).stl", … (n = 1 is the
// name itself). The number goes before the last extension; a name that would
// grow past the file system's 255 bytes is shortened before the number, on
// a character's boundary.
std::string numbered_name(const std::string& name, unsigned n);
inline constexpr unsigned kMaxNumberedNames = 1000;

// The first numbered name for `name` that nothing in `dir` has (not even a
// dangling link); `name` itself when `dir` cannot be looked at.
std::string free_name_in(const std::string& dir, const std::string& name);

// Saves `bytes` as a new file directly in `dir` (made if missing), under
// `name` or, when that is taken, its first free numbered name: through a
// temporary file there, synced, then given its name without replacing
// anything, and the folder synced, all before it answers. Stale temporary
// files in `dir` go first (remove_stale_save_temps). Answers the name the
// file got.
Result<std::string> save_in_download_folder(const std::string& dir, const std::string& name,
                                            const std::string& bytes);

// Removes the temporary files (".<name>.<tag>.tmp") that a save cut short by
// a crash left in `dir`: regular files older than this process, so no save
// still under way is touched. Returns how many went.
std::size_t remove_stale_save_temps(const std::string& dir);

}  // namespace vexa3d
