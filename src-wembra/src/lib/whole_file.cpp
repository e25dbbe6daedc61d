/*
 * Reads a descriptor to its end under a byte limit and words the refusal for larger files. The
 * size from fstat is checked before anything is read, and the bytes are counted again during the
 * loop. The result's bytes are set only when the whole read succeeded.
 */
#include "lib/whole_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace vexa3d {

WholeFile read_whole_file(int fd, std::uint64_t limit) {
  WholeFile out;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    out.error = errno;
    return out;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    out.not_regular = true;
    return out;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (S_ISREG(st.st_mode) && size > limit) {
    out.too_large = size;
    return out;
  }
  // Gathered apart from the result, so that a failure midway hands out no partial content.
  std::string bytes;
  try {
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(size));
    char buf[65536];
    for (;;) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.error = errno;
        return out;
      }
      if (n == 0) break;
      // A file that grew past the limit while it was read.
      if (bytes.size() + static_cast<std::size_t>(n) > limit) {
        out.too_large = bytes.size() + static_cast<std::size_t>(n);
        return out;
      }
      bytes.append(buf, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    out.error = ENOMEM;
    return out;
  }
  out.bytes = std::move(bytes);
  return out;
}

std::string too_large_text(std::uint64_t size, std::uint64_t limit) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // The size is rounded up and the limit down: one byte over 512 MiB reads as 513 MiB against 512,
  // never as equal numbers.
  return "Datei zu groß: " + std::to_string((size + kMiB - 1) / kMiB) + " MiB (" +
         std::to_string(size) + " Bytes), höchstens " + std::to_string(limit / kMiB) + " MiB";
}

}  // namespace vexa3d
