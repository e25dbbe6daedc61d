// Saving a whole file onto a save target the user picked.
#pragma once

#include <string>

#include "lib/file_access.h"
#include "lib/result.h"

namespace vexa3d {

// Replaces `path` with `bytes` (FileAccess::replace) and says in German what
// failed: a refused path, a write-protected file, a link to nothing, a folder
// that takes no new file (naming the folder), or a file that was replaced
// while its folder could not be synced. A file changed since the window
// read or saved it is left alone unless `over_changes`; `changed` then says so.
Result<Nothing> write_whole_file(const FileAccess& access, const std::string& window,
                                 const std::string& path, const std::string& bytes,
                                 bool over_changes = false, bool* changed = nullptr);

// The question before such a file is replaced, and the refusal when the
// user says no.
inline constexpr const char* kChangedQuestion =
    "Die Datei wurde seit dem Öffnen verändert. Trotzdem speichern?";
std::string changed_refusal(const std::string& path);

}  // namespace vexa3d
