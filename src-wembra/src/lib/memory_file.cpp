/*
 * Fills a memory file and then seals it, in that order because a write seal would make write_all
 * fail.
 */
#include "lib/memory_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "lib/write_all.h"

namespace vexa3d {

int sealed_memory_file(std::string_view bytes, const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  const int err = write_all(fd, bytes);
  if (err == 0 &&
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
    return fd;
  }
  // Worked out before close can change errno: a positive err is reported as it is, zero means the
  // sealing failed, and a negative one becomes ENOSPC.
  const int failed = err > 0 ? err : err == 0 ? errno : ENOSPC;
  close(fd);
  errno = failed;
  return -1;
}

}  // namespace vexa3d
