// Building a file from base64 pieces at given offsets, and removing it again.
#pragma once

#include <cstdint>
#include <string>

#include "lib/file_access.h"
#include "lib/result.h"

namespace vexa3d {

// Writes the decoded piece at `offset` (a piece at offset 0 first empties the
// file) and answers the offset after it.
// `window` is the label of the calling window, whose grants apply.
Result<std::uint64_t> export_write_chunk(const FileAccess& access, const std::string& window,
                                         const std::string& path, std::uint64_t offset,
                                         const std::string& data_b64);

// Unlinks `path` in the cache folder; a path that is already gone counts as
// removed.
Result<Nothing> export_remove(const FileAccess& access, const std::string& path);

}  // namespace vexa3d
