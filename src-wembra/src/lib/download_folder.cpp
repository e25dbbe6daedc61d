#include "lib/download_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "lib/file_access.h"
#include "lib/write_all.h"
#include "text/message_text.h"
#include "text/os_error.h"

namespace vexa3d {

namespace {

// When this process started, as file times count: a temporary file older
// than that belongs to no save of this process.
const std::chrono::system_clock::time_point kStarted = std::chrono::system_clock::now();

// Saves and clean-ups of one process, one at a time.
std::mutex folder_mutex;

std::size_t remove_stale_in(int dir) {
  const int listed = dup(dir);
  if (listed < 0) return 0;
  DIR* d = fdopendir(listed);
  if (!d) {
    close(listed);
    return 0;
  }
  const auto started = std::chrono::system_clock::to_time_t(kStarted);
  std::size_t removed = 0;
  while (const dirent* e = readdir(d)) {
    if (!is_save_temp_name(e->d_name)) continue;
    struct stat st;
    if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtime >= started) continue;
    if (unlinkat(dir, e->d_name, 0) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

int open_folder(const std::string& dir) {
  return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The length of the longest start of `text` within `max` bytes that ends on
// a character's boundary.
std::size_t utf8_prefix(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text.size();
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool taken_in(int dir, const std::string& name) {
  struct stat st;
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Gives the temporary file its name unless something has that name already.
int link_without_replacing(int dir, const std::string& temp, const std::string& name) {
  if (renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link never replaces either.
  if (linkat(dir, temp.c_str(), dir, name.c_str(), 0) != 0) return errno;
  unlinkat(dir, temp.c_str(), 0);
  return 0;
}

}  // namespace

std::optional<std::string> download_name_refusal(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return "Ungueltiger Dateiname fuer den Download-Ordner: " + name;
  }
  return std::nullopt;
}

std::string numbered_name(const std::string& name, unsigned n) {
  if (n <= 1) return name;
  constexpr std::size_t kNameMax = 255;
  const std::size_t dot = name.rfind('.');
  // A dot at the start is no extension's (such names are refused anyway).
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : std::string();
  const std::string number = " (" + std::to_string(n) + ")";
  const std::size_t room = kNameMax > number.size() + ext.size() ? kNameMax - number.size() - ext.size() : 0;
  return stem.substr(0, utf8_prefix(stem, room)) + number + ext;
}

std::string free_name_in(const std::string& dir, const std::string& name) {
  const int d = open_folder(dir);
  if (d < 0) return name;
  std::string out = name;
  for (unsigned n = 1; n <= kMaxNumberedNames; ++n) {
    out = numbered_name(name, n);
    if (!taken_in(d, out)) break;
  }
  close(d);
  return out;
}

std::string download_folder(const char* special_dir, const std::string& home) {
  const std::string fallback = (home.empty() || home == "/" ? std::string() : home) + "/Downloads";
  if (!special_dir || special_dir[0] != '/') return fallback;
  const std::string special = resolve_path(special_dir);
  // Without a configured folder the special folder is the home folder.
  if (special.empty() || special == "/" || special == resolve_path(home)) return fallback;
  return special_dir;
}

Result<std::string> save_in_download_folder(const std::string& dir, const std::string& name,
                                            const std::string& bytes) {
  using R = Result<std::string>;
  if (auto refused = download_name_refusal(name)) return R::failure(*refused);
  const std::string folder_failed = "Download-Ordner nicht schreibbar (" + path_in_message(dir) + "): ";
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  const int d = open_folder(dir);
  if (d < 0) return R::failure(folder_failed + os_error_text(errno));
  std::lock_guard<std::mutex> lock(folder_mutex);
  remove_stale_in(d);
  std::string temp;
  const int fd = open_save_temp(d, name, temp);
  if (fd < 0) {
    const int err = errno;
    close(d);
    return R::failure(folder_failed + os_error_text(err));
  }
  const std::string path = path_in_message(dir + "/" + name);
  int err = write_all(fd, bytes);
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  // Both files are kept: a name that is taken gets the next number, and
  // the rename itself never replaces, so a file made meanwhile stays too.
  std::string saved = name;
  if (!err) {
    err = EEXIST;
    for (unsigned n = 1; n <= kMaxNumberedNames && err == EEXIST; ++n) {
      saved = numbered_name(name, n);
      err = link_without_replacing(d, temp, saved);
    }
  }
  if (err) {
    // Nothing half-written stays behind, under either name.
    unlinkat(d, temp.c_str(), 0);
    close(d);
    if (err == EEXIST) {
      return R::failure("Im Download-Ordner sind " + name + " und seine nummerierten Namen bis (" +
                        std::to_string(kMaxNumberedNames) + ") schon vergeben");
    }
    return R::failure("Datei nicht schreibbar (" + path + "): " + write_error_text(err));
  }
  const std::string saved_path = path_in_message(dir + "/" + saved);
  // The name is on disk only once the folder is.
  if (fsync(d) != 0 && errno != EINVAL) {
    err = errno;
    close(d);
    return R::failure("Datei gespeichert (" + saved_path +
                      "), aber der Ordner nicht auf die Platte geschrieben: " + os_error_text(err));
  }
  close(d);
  return R::success(saved);
}

std::size_t remove_stale_save_temps(const std::string& dir) {
  const int d = open_folder(dir);
  if (d < 0) return 0;
  std::lock_guard<std::mutex> lock(folder_mutex);
  const std::size_t removed = remove_stale_in(d);
  close(d);
  return removed;
}

}  // namespace vexa3d
