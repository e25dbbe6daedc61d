// Reading a whole file into memory: a file the page picked, a document
// handed to the app. Bounded, so that a large file is refused by its size
// instead of filling the memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vexa3d {

// A design or an STL of a few hundred MiB still fits.
inline constexpr std::uint64_t kWholeFileLimit = 512ull * 1024 * 1024;

// A design handed to the app (command line, file manager): one with an
// imported mesh reaches tens of MiB; the page parses it whole and sends it
// with every engine request, so far larger ones would only stall it.
inline constexpr std::uint64_t kDocumentLimit = 64ull * 1024 * 1024;

struct WholeFile {
  std::optional<std::string> bytes;  // the content, when read
  int error = 0;                     // errno of a failed read otherwise
  bool not_regular = false;          // a FIFO, device or socket
  std::uint64_t too_large = 0;       // the size, when above the limit
};

// Reads what `fd` holds from its start to its end; closes nothing. A folder
// is read, so that the system's own error names it.
WholeFile read_whole_file(int fd, std::uint64_t limit = kWholeFileLimit);

// "Datei zu groß: 1700 MiB (1782579200 Bytes), höchstens 512 MiB".
std::string too_large_text(std::uint64_t size, std::uint64_t limit = kWholeFileLimit);

}  // namespace vexa3d
