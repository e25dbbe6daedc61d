/*
 * Serves one slice of a file per call: FileAccess opens the path, then the descriptor is
 * positioned, read once and closed before the bytes are encoded. Nothing is kept between calls, so
 * the caller has to carry the offset forward.
 */
#include "lib/file_chunks.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "text/base64.h"
#include "text/message_text.h"
#include "text/os_error.h"

namespace vexa3d {

Result<std::string> read_file_chunk(const FileAccess& access, const std::string& window,
                                    const std::string& path, std::uint64_t offset,
                                    std::uint64_t len) {
  using R = Result<std::string>;
  const std::string open_failed = "Datei nicht lesbar (" + path_in_message(path) + "): ";
  if (path.find('\0') != std::string::npos) return R::failure(open_failed + kNulInPath);
  const auto opened = access.open_read(window, path);
  if (opened.refused) return R::failure(*opened.refused);
  if (opened.not_regular) return R::failure(open_failed + kNotRegular);
  if (opened.fd < 0) return R::failure(open_failed + os_error_text(opened.error));
  const int fd = opened.fd;

  // Where off_t has 64 bits, an offset of 2^63 or more turns negative in the cast.
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    const int err = errno;
    close(fd);
    return R::failure("seek auf Offset " + std::to_string(offset) +
                      " fehlgeschlagen: " + os_error_text(err));
  }
  // The cap also bounds the buffer: a len of 3000000 allocates and reads 1048576 bytes.
  const std::size_t m = static_cast<std::size_t>(std::min(len, kReadChunkCap));
  std::string buf(m, '\0');
  const ssize_t n = read(fd, buf.data(), m);
  // Saved before close, which may overwrite errno.
  const int err = errno;
  close(fd);
  if (n < 0) {
    return R::failure("read fehlgeschlagen (Offset " + std::to_string(offset) +
                      "): " + os_error_text(err));
  }
  // A read near the end returns fewer bytes than asked; without this cut the zero filler would be
  // encoded as file content.
  buf.resize(static_cast<std::size_t>(n));
  return R::success(base64_encode(buf));
}

}  // namespace vexa3d
