// Which paths the page may read, write or remove: files the user picked in one
// of the shell's dialogs, and everything under the application's cache folder.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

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

  const std::string& cache_dir() const { return cache_dir_; }

 private:
  bool in_cache(const std::string& resolved) const;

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
