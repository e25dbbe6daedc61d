// Texts for people: paths inside messages, and lines of the log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexa3d {

// A path inside a message is shown whole up to this many characters.
inline constexpr std::size_t kMessagePathChars = 160;

// `path` as a message shows it: bytes that are not UTF-8 become U+FFFD, and
// a path longer than `max_chars` characters keeps its beginning and its end
// (where the file's name is) around a "…", so that a path of kilobytes
// cannot fill a message box.
std::string path_in_message(std::string_view path, std::size_t max_chars = kMessagePathChars);

// `text` as one line of the log: line breaks, other control characters and
// backslashes are written as escapes ("\n", "\r", "\t", "\x1b", "\\"), so
// that a name cannot split its line or forge another.
std::string one_line(std::string_view text);

}  // namespace vexa3d
