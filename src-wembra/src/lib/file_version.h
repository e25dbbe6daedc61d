// What tells one state of a file from the next, as an editor's entity tag
// does: a save elsewhere gives the file a new inode (a rename over it) or a
// new time of change and length (a rewrite in place).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace vexa3d {

struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_sec = 0;
  std::int64_t modified_nsec = 0;

  bool operator==(const FileVersion& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified_sec == o.modified_sec && modified_nsec == o.modified_nsec;
  }
  bool operator!=(const FileVersion& o) const { return !(*this == o); }
};

FileVersion version_of(const struct stat& st);
// The version of an open file; none if it cannot be looked at.
std::optional<FileVersion> version_of_fd(int fd);

}  // namespace vexa3d
