/*
 * Writes a file piece by piece from base64 text and deletes it again, turning each outcome into a
 * Result. Each piece opens and closes the file anew, so the caller carries progress by passing the
 * returned offset to the next call. FileAccess decides which paths may be touched.
 */
#include "lib/export_files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "lib/file_chunks.h"
#include "lib/write_all.h"
#include "text/base64.h"
#include "text/message_text.h"
#include "text/os_error.h"

namespace vexa3d {

Result<std::uint64_t> export_write_chunk(const FileAccess& access, const std::string& window,
                                         const std::string& path, std::uint64_t offset,
                                         const std::string& data_b64) {
  using R = Result<std::uint64_t>;
  auto decoded = base64_decode_strict(data_b64);
  if (!decoded.ok) return R::failure("Base64-Decoding fehlgeschlagen: " + decoded.reason);
  const std::string& bytes = decoded.bytes;
  // Refused before the open, so an empty piece at offset 0 cannot empty an existing file.
  if (bytes.empty()) return R::failure("leerer Chunk");

  const std::string open_failed = "Temp-Datei nicht anlegbar (" + path_in_message(path) + "): ";
  if (path.find('\0') != std::string::npos) return R::failure(open_failed + kNulInPath);
  const auto opened = access.open_write(window, path, offset == 0);
  // A refusal or a non-regular target leaves `error` at 0, so both are tested before `fd`.
  if (opened.refused) return R::failure(*opened.refused);
  if (opened.not_regular) return R::failure(open_failed + kNotRegular);
  if (opened.fd < 0) return R::failure(open_failed + os_error_text(opened.error));
  const int fd = opened.fd;

  // Seeking past the end succeeds: offset 10 in a 4-byte file leaves bytes 4 to 9 as zeros.
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    // Saved first, since close may overwrite errno.
    const int err = errno;
    close(fd);
    return R::failure("seek auf Offset " + std::to_string(offset) +
                      " fehlgeschlagen: " + os_error_text(err));
  }
  if (const int err = write_all(fd, bytes)) {
    close(fd);
    return R::failure("write_all fehlgeschlagen (Offset " + std::to_string(offset) +
                      "): " + write_error_text(err));
  }
  close(fd);
  // "AAAA" decodes to 3 bytes, so offset 6 answers 9.
  return R::success(offset + bytes.size());
}

Result<Nothing> export_remove(const FileAccess& access, const std::string& path) {
  using R = Result<Nothing>;
  const std::string failed = "Temp-Datei nicht löschbar (" + path_in_message(path) + "): ";
  if (path.find('\0') != std::string::npos) return R::failure(failed + kNulInPath);
  const auto removed = access.remove(path);
  // A refusal also leaves `error` at 0 and would otherwise pass as success.
  if (removed.refused) return R::failure(*removed.refused);
  if (removed.error) return R::failure(failed + os_error_text(removed.error));
  return R::success({});
}

}  // namespace vexa3d
