// Reading a file one base64 piece at a time.
#pragma once

#include <cstdint>
#include <string>

#include "lib/file_access.h"
#include "lib/result.h"

namespace vexa3d {

inline constexpr std::uint64_t kReadChunkCap = 1048576;

// One open, seek and single read of at most min(len, cap) bytes; the bytes as
// base64 ("" at or past the end of the file).
// `window` is the label of the calling window, whose grants apply.
Result<std::string> read_file_chunk(const FileAccess& access, const std::string& window,
                                    const std::string& path, std::uint64_t offset,
                                    std::uint64_t len);

// The <err> text for a path that names no regular file.
inline constexpr const char* kNotRegular = "keine normale Datei";

// The <err> text for a path holding a NUL byte, which no system call accepts.
inline constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";

}  // namespace vexa3d
