/*
 * Repeats write until the whole buffer is out and words the failure codes.
 */
#include "lib/write_all.h"

#include <cerrno>
#include <unistd.h>

#include "text/os_error.h"

namespace vexa3d {

int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kWroteNothing;
    // After 4096 of 10000 bytes, the next call starts at byte 4096 and asks for 5904.
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::string write_error_text(int err) {
  // kWroteNothing is no errno, so it must not reach os_error_text.
  return err == kWroteNothing ? "failed to write whole buffer" : os_error_text(err);
}

}  // namespace vexa3d
