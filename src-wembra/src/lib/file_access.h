// Which paths a window's page may read or write: files the user picked in
// one of that window's dialogs, and everything under the application's cache
// folder. Only files in the cache folder may be removed.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "lib/file_version.h"

namespace vexa3d {

class FileAccess {
 public:
  explicit FileAccess(std::string cache_dir);

  // Fed by the dialogs of the window with this label: a file picked to open
  // may be read, a file picked as a save target may be written. A picked
  // path that is not UTF-8 is also known by the text the page gets for it
  // (with U+FFFD), which then opens the picked file.
  void grant_read(const std::string& window, const std::string& path);
  void grant_write(const std::string& window, const std::string& path);
  // The window is gone: its grants go with it.
  void drop_window(const std::string& window);

  // The state of a file as this window read or last saved it (by the path
  // the page uses, or the path handed over): a later save onto it that finds
  // another state has to be confirmed.
  void remember_version(const std::string& window, const std::string& path, const FileVersion& v);
  std::optional<FileVersion> known_version(const std::string& window, const std::string& path) const;

  // Opens what the check allowed, and checks what was opened: no link is
  // followed on the way (one swapped in after the check, or a dangling one,
  // is refused), and the descriptor's own path must be allowed too.
  struct Opened {
    int fd = -1;                         // open when >= 0; the caller closes it
    std::optional<std::string> refused;  // the refusal text
    int error = 0;                       // errno of a failed open otherwise
    bool not_regular = false;            // a folder, FIFO, device or socket
  };
  // Neither waits on a FIFO; a write refuses anything but a regular file.
  Opened open_read(const std::string& window, const std::string& path, int extra_flags = 0) const;
  // Creates the file if needed; `truncate` empties it once it is checked.
  Opened open_write(const std::string& window, const std::string& path, bool truncate,
                    mode_t mode = 0666) const;

  // Replaces the whole file, as desktop editors save. A file the user may not
  // write is refused, and so is a link to nothing. A new file, or one with a
  // single name, goes through a temporary file in the same (checked) folder
  // with the old owner and mode, written, synced and renamed over the target,
  // then the folder synced: a failure at any point leaves the old file as it
  // was. A file with more names (hard links), or one whose owner or mode the
  // temporary file cannot take, is rewritten in place, so that it stays one
  // file with its owner and mode; its space is reserved first, so a full disk
  // leaves it as it was where the file system can reserve.
  struct Replaced {
    std::optional<std::string> refused;  // outside the grants
    int error = 0;                 // errno of the step that failed (or kWroteNothing)
    bool not_regular = false;      // the target exists and is no regular file
    bool read_only = false;        // the user may not write the file; nothing changed
    bool dangling = false;         // the target is a link to nothing; nothing changed
    std::string folder;            // set when the folder failed: opening it or making
                                   // the temporary file there; nothing changed
    bool replaced = false;         // the new bytes are in place (with `error`: only
                                   // syncing the folder failed)
    bool in_place = false;         // with `error`: the failure came while the old
                                   // file was being rewritten in place
    bool changed = false;          // the file is not as this window last saw it
                                   // (saved from elsewhere); nothing changed
  };
  // Unless `over_changes`, a file that changed since the window's remembered
  // version is left alone (`changed`); a replaced file's new version is
  // remembered for the window.
  Replaced replace(const std::string& window, const std::string& path, const std::string& bytes,
                   bool over_changes = false) const;

  // Unlinks a path in the cache folder, through its checked folder. Missing
  // (also a missing folder on the way) counts as removed.
  struct Removed {
    std::optional<std::string> refused;
    int error = 0;  // errno when the unlink failed
  };
  Removed remove(const std::string& path) const;

  const std::string& cache_dir() const { return cache_dir_; }

 private:
  struct Grants {
    std::set<std::string> readable;
    std::set<std::string> writable;
    std::map<std::string, std::string> bytes_of;  // page's text -> picked path
  };
  void name_by_text(const std::string& window, const std::string& path);  // mu_ held
  std::string bytes_of(const std::string& window, const std::string& path) const;
  bool in_cache(const std::string& resolved) const;
  bool allowed(const std::string& window, const std::string& resolved, bool write) const;
  Opened open_checked(const std::string& window, const std::string& path, int flags, mode_t mode,
                      bool write) const;

  const std::string cache_dir_;
  mutable std::mutex mu_;
  std::map<std::string, Grants> grants_;  // by window label
  // By window label, then resolved path; written by saves, hence mutable.
  mutable std::map<std::string, std::map<std::string, FileVersion>> versions_;
  void note_version(const std::string& window, const std::string& resolved,
                    const FileVersion& v) const;
};

// A fresh hidden name for the temporary file of a save of `name` in the same
// folder: ".<name>.<tag>.tmp". Only names of that form pass the test.
std::string save_temp_name(const std::string& name);
bool is_save_temp_name(std::string_view entry);
// Makes a new file of such a name in the open folder `dir`: its descriptor
// (and its name in `temp`), or -1 with errno set.
int open_save_temp(int dir, const std::string& name, std::string& temp);

// $XDG_CACHE_HOME/<app id>, else $HOME/.cache/<app id>.
std::string default_cache_dir();

// The absolute path with every existing part resolved (symbolic links
// followed) and the rest normalised by text; empty if it cannot be resolved.
std::string resolve_path(const std::string& path);

}  // namespace vexa3d
