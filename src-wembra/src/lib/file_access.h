// Which paths the page may read, write or remove: files the user picked in one
// of the shell's dialogs, and everything under the application's cache folder.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <sys/types.h>

namespace vexa3d {

class FileAccess {
 public:
  explicit FileAccess(std::string cache_dir);

  // Fed by the dialogs: a file picked to open may be read, a file picked as a
  // save target may be written and removed.
  void grant_read(const std::string& path);
  void grant_write(const std::string& path);

  // None when allowed, else the refusal text naming the path.
  std::optional<std::string> check_read(const std::string& path) const;
  std::optional<std::string> check_write(const std::string& path) const;

  // Opens what the check allowed, and checks what was opened: no link is
  // followed on the way (one swapped in after the check, or a dangling one,
  // is refused), and the descriptor's own path must be allowed too.
  struct Opened {
    int fd = -1;                         // open when >= 0; the caller closes it
    std::optional<std::string> refused;  // the refusal text
    int error = 0;                       // errno of a failed open otherwise
  };
  Opened open_read(const std::string& path, int extra_flags = 0) const;
  // Creates the file if needed; `truncate` empties it once it is checked.
  Opened open_write(const std::string& path, bool truncate, mode_t mode = 0666) const;

  // Unlinks a path allowed for writing, through its checked folder. Missing
  // (also a missing folder on the way) counts as removed.
  struct Removed {
    std::optional<std::string> refused;
    int error = 0;  // errno when the unlink failed
  };
  Removed remove(const std::string& path) const;

  const std::string& cache_dir() const { return cache_dir_; }

 private:
  bool in_cache(const std::string& resolved) const;
  bool allowed(const std::string& resolved, bool write) const;
  Opened open_checked(const std::string& path, int flags, mode_t mode, bool write) const;

  const std::string cache_dir_;
  mutable std::mutex mu_;
  std::set<std::string> readable_;
  std::set<std::string> writable_;
};

// $XDG_CACHE_HOME/<app id>, else $HOME/.cache/<app id>.
std::string default_cache_dir();

// The absolute path with every existing part resolved (symbolic links
// followed) and the rest normalised by text; empty if it cannot be resolved.
std::string resolve_path(const std::string& path);

}  // namespace vexa3d
