/*
 * Copies the stat fields that identify a file state into fixed-width integers; version_of_fd asks
 * the descriptor and not a path, so a rename meanwhile cannot put another file in its place.
 */
#include "lib/file_version.h"

namespace vexa3d {

FileVersion version_of(const struct stat& st) {
  FileVersion v;
  v.device = static_cast<std::uint64_t>(st.st_dev);
  v.inode = static_cast<std::uint64_t>(st.st_ino);
  v.size = static_cast<std::int64_t>(st.st_size);
  v.modified_sec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  v.modified_nsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return v;
}

std::optional<FileVersion> version_of_fd(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return version_of(st);
}

}  // namespace vexa3d
