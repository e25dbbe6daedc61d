#include "lib/file_access.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app_identity.h"
#include "lib/write_all.h"
#include "text/message_text.h"

namespace vexa3d {

namespace {

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string>& parts, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "/" + parts[i];
  return out.empty() ? "/" : out;
}

std::string refusal(const std::string& path) {
  if (path.size() >= PATH_MAX) {
    return "Pfad zu lang: " + std::to_string(path.size()) + " Bytes, höchstens " +
           std::to_string(PATH_MAX - 1);
  }
  return "Pfad nicht erlaubt (" + path_in_message(path) +
         "): weder in einem Dialog gewählt noch im Cache-Ordner der App";
}

// Opens `resolved` (an absolute path without links) refusing any link on the
// way, so that nothing swapped in after the check is followed.
int open_no_links(const std::string& resolved, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, resolved.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  // Older kernels: the last name is not followed; the descriptor check below
  // catches a folder on the way that was swapped for a link.
  return open(resolved.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

// The path the descriptor refers to, as the kernel sees it.
std::string descriptor_path(int fd) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

// The folder that holds an entry, opened without links, and the entry's path as
// the opened folder names it: that path is checked again, since a folder on the
// way may have been swapped after the first check.
struct Folder {
  int fd = -1;
  int error = 0;  // errno when the open failed (ELOOP: a link on the way)
  std::string name;
  std::string held;
};

Folder open_folder_of(const std::string& resolved, int flags) {
  Folder out;
  const auto slash = resolved.rfind('/');
  out.name = resolved.substr(slash + 1);
  out.fd = open_no_links(slash == 0 ? "/" : resolved.substr(0, slash), flags | O_DIRECTORY, 0);
  if (out.fd < 0) {
    out.error = errno;
    return out;
  }
  const std::string held = descriptor_path(out.fd);
  out.held = (held == "/" ? "" : held) + "/" + out.name;
  return out;
}

}  // namespace

std::string resolve_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  // No system call takes a longer path, and resolving one costs a lookup
  // per prefix: refused before any.
  if (path.size() >= PATH_MAX) return {};
  std::string absolute = path;
  if (absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {};
    absolute = std::string(cwd) + "/" + absolute;
    if (absolute.size() >= PATH_MAX) return {};
  }
  const auto parts = split(absolute);
  // Longest prefix that exists, resolved by the system; what follows does not
  // exist, so it holds no links and is normalised by text.
  for (std::size_t n = parts.size() + 1; n-- > 0;) {
    char buf[PATH_MAX];
    if (!realpath(join(parts, n).c_str(), buf)) continue;
    std::vector<std::string> out = split(buf);
    for (std::size_t i = n; i < parts.size(); ++i) {
      if (parts[i] == ".") continue;
      if (parts[i] == "..") {
        if (!out.empty()) out.pop_back();
        continue;
      }
      out.push_back(parts[i]);
    }
    return join(out, out.size());
  }
  return {};
}

FileAccess::FileAccess(std::string cache_dir) : cache_dir_(std::move(cache_dir)) {}

void FileAccess::grant_read(const std::string& window, const std::string& path) {
  const auto resolved = resolve_path(path);
  if (resolved.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  grants_[window].readable.insert(resolved);
  name_by_text(window, path);
}

void FileAccess::grant_write(const std::string& window, const std::string& path) {
  const auto resolved = resolve_path(path);
  if (resolved.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  grants_[window].writable.insert(resolved);
  name_by_text(window, path);
}

void FileAccess::name_by_text(const std::string& window, const std::string& path) {
  // The page knows a name that is not UTF-8 only by its text with U+FFFD;
  // that text then stands for the bytes the user picked.
  // The same replacement as the answer's, so that the texts agree exactly.
  const auto as_sent = nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string text = nlohmann::json::parse(as_sent).get<std::string>();
  if (text != path) grants_[window].bytes_of[std::move(text)] = path;
}

std::string FileAccess::bytes_of(const std::string& window, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = grants_.find(window);
  if (it == grants_.end()) return path;
  const auto named = it->second.bytes_of.find(path);
  return named == it->second.bytes_of.end() ? path : named->second;
}

void FileAccess::drop_window(const std::string& window) {
  std::lock_guard<std::mutex> lock(mu_);
  grants_.erase(window);
  versions_.erase(window);
}

void FileAccess::remember_version(const std::string& window, const std::string& path,
                                  const FileVersion& v) {
  const auto resolved = resolve_path(bytes_of(window, path));
  if (!resolved.empty()) note_version(window, resolved, v);
}

void FileAccess::note_version(const std::string& window, const std::string& resolved,
                              const FileVersion& v) const {
  std::lock_guard<std::mutex> lock(mu_);
  versions_[window][resolved] = v;
}

std::optional<FileVersion> FileAccess::known_version(const std::string& window,
                                                     const std::string& path) const {
  const auto resolved = resolve_path(bytes_of(window, path));
  std::lock_guard<std::mutex> lock(mu_);
  const auto w = versions_.find(window);
  if (w == versions_.end()) return std::nullopt;
  const auto v = w->second.find(resolved);
  if (v == w->second.end()) return std::nullopt;
  return v->second;
}

bool FileAccess::in_cache(const std::string& resolved) const {
  if (cache_dir_.empty()) return false;
  // Resolved afresh: the folder may be created or replaced while we run.
  const auto root = resolve_path(cache_dir_);
  if (root.empty() || root == "/") return false;
  return resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0 &&
         resolved[root.size()] == '/';
}

bool FileAccess::allowed(const std::string& window, const std::string& resolved,
                         bool write) const {
  if (resolved.empty()) return false;
  if (in_cache(resolved)) return true;
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = grants_.find(window);
  if (it == grants_.end()) return false;
  const auto& set = write ? it->second.writable : it->second.readable;
  return set.count(resolved) > 0;
}

FileAccess::Opened FileAccess::open_checked(const std::string& window, const std::string& path,
                                            int flags, mode_t mode, bool write) const {
  Opened out;
  const auto resolved = resolve_path(bytes_of(window, path));
  if (!allowed(window, resolved, write)) {
    out.refused = refusal(path);
    return out;
  }
  // Non-blocking, so that a FIFO cannot hold the thread; cleared below.
  const int fd = open_no_links(resolved, flags | O_NONBLOCK, mode);
  if (fd < 0) {
    // A link where the check saw none: it was swapped in, or it dangles.
    if (errno == ELOOP) out.refused = refusal(path);
    else if (errno == ENXIO && write) out.not_regular = true;  // a FIFO nobody reads
    else out.error = errno;
    return out;
  }
  if (!allowed(window, descriptor_path(fd), write)) {
    close(fd);
    out.refused = refusal(path);
    return out;
  }
  // A write goes to a regular file only; a read of anything else fails in
  // its read, as the chunk reader reports it.
  struct stat st;
  if (write && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    out.not_regular = true;
    return out;
  }
  if (!(flags & O_NONBLOCK)) {
    const int now = fcntl(fd, F_GETFL);
    if (now >= 0) fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
  }
  out.fd = fd;
  return out;
}

FileAccess::Opened FileAccess::open_read(const std::string& window, const std::string& path,
                                         int extra_flags) const {
  return open_checked(window, path, O_RDONLY | extra_flags, 0, false);
}

FileAccess::Opened FileAccess::open_write(const std::string& window, const std::string& path,
                                          bool truncate, mode_t mode) const {
  // Emptied only after the descriptor is checked, never through a link.
  Opened out = open_checked(window, path, O_WRONLY | O_CREAT, mode, true);
  if (out.fd >= 0 && truncate && ftruncate(out.fd, 0) != 0) {
    out.error = errno;
    close(out.fd);
    out.fd = -1;
  }
  return out;
}

std::string save_temp_name(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    const auto t = static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(t >> (8 * i));
  }
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tag;
  for (unsigned char c : random) tag += digits[c % 36];
  tag += std::to_string(counter++);
  // Hidden, and well under the usual name limit however long `name` is.
  return "." + name.substr(0, 180) + "." + tag + ".tmp";
}

int open_save_temp(int dir, const std::string& name, std::string& temp) {
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = save_temp_name(name);
    fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

bool is_save_temp_name(std::string_view entry) {
  constexpr std::string_view kTail = ".tmp";
  if (entry.size() < 2 + kTail.size() || entry[0] != '.' ||
      entry.substr(entry.size() - kTail.size()) != kTail) {
    return false;
  }
  const std::string_view stem = entry.substr(1, entry.size() - 1 - kTail.size());
  const auto dot = stem.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view tag = stem.substr(dot + 1);
  if (tag.size() < 7) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    const char c = tag[i];
    const bool digit = c >= '0' && c <= '9';
    if (i < 6 ? !(digit || (c >= 'a' && c <= 'z')) : !digit) return false;
  }
  return true;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool refused_by_permissions(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Rewrites an open file in place from its first byte: it keeps every name,
// its owner and its mode.
// `touched` tells whether old bytes may have changed when it failed.
int rewrite_in_place(int fd, const std::string& bytes, bool* touched) {
  *touched = false;
  // Room first, without changing the size: a full disk fails here, before any
  // old byte is touched. File systems that cannot reserve go on as before.
  if (!bytes.empty() && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno == ENOSPC) {
    return ENOSPC;
  }
  if (lseek(fd, 0, SEEK_SET) < 0) return errno;
  *touched = true;
  if (const int err = write_all(fd, bytes)) return err;
  if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  if (fsync(fd) != 0) return errno;
  return 0;
}

}  // namespace

FileAccess::Replaced FileAccess::replace(const std::string& window, const std::string& path,
                                         const std::string& bytes, bool over_changes) const {
  Replaced out;
  // By the bytes the user picked, as reads and chunk writes go.
  const auto resolved = resolve_path(bytes_of(window, path));
  if (!allowed(window, resolved, true) || resolved == "/") {
    out.refused = refusal(path);
    return out;
  }
  const std::string folder_path = resolved.substr(0, std::max<std::size_t>(resolved.rfind('/'), 1));
  // Not O_PATH: the folder is synced after the rename.
  const Folder folder = open_folder_of(resolved, O_RDONLY);
  if (folder.fd < 0) {
    if (folder.error == ELOOP) {
      out.refused = refusal(path);
    } else {
      out.error = folder.error;
      out.folder = folder_path;
    }
    return out;
  }
  const int dir = folder.fd;
  const std::string& name = folder.name;
  if (!allowed(window, folder.held, true)) {
    close(dir);
    out.refused = refusal(path);
    return out;
  }
  // The old file, if any: never a link (one that dangles is named as such, one
  // swapped in after the check is refused), never a FIFO or device, and only
  // one the user may write, opened now and checked to be the file looked at.
  struct stat old;
  int target = -1;
  if (fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(old.st_mode)) {
      struct stat to;
      if (fstatat(dir, name.c_str(), &to, 0) != 0 && errno == ENOENT) out.dangling = true;
      else out.refused = refusal(path);
      close(dir);
      return out;
    }
    if (!S_ISREG(old.st_mode)) {
      close(dir);
      out.not_regular = true;
      return out;
    }
    target = openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    if (target < 0) {
      out.error = errno;
      out.read_only = refused_by_permissions(out.error);
      close(dir);
      return out;
    }
    if (fstat(target, &opened) != 0 || !S_ISREG(opened.st_mode) || !same_file(old, opened)) {
      close(target);
      close(dir);
      out.refused = refusal(path);
      return out;
    }
    old = opened;
    if (!over_changes) {
      const auto known = known_version(window, path);
      if (known && *known != version_of(old)) {
        close(target);
        close(dir);
        out.changed = true;
        return out;
      }
    }
  } else if (errno != ENOENT) {
    out.error = errno;
    close(dir);
    return out;
  }
  auto finish_in_place = [&] {
    out.error = rewrite_in_place(target, bytes, &out.in_place);
    if (!out.error) {
      if (const auto v = version_of_fd(target)) note_version(window, resolved, *v);
    }
    const int closed = close(target);
    if (!out.error && closed != 0) out.error = errno;
    out.replaced = out.error == 0;
    close(dir);
    return out;
  };
  // More names than this one: a rename would split them into two files.
  if (target >= 0 && old.st_nlink > 1) return finish_in_place();

  std::string temp;
  int fd = open_save_temp(dir, name, temp);
  if (fd < 0) {
    // A folder that takes no new file keeps refusing: a rewrite in place
    // would lose the old file on any failure.
    out.error = errno;
    out.folder = folder_path;
    if (target >= 0) close(target);
    close(dir);
    return out;
  }
  auto drop_temp = [&] {
    if (fd >= 0) close(fd);
    fd = -1;
    unlinkat(dir, temp.c_str(), 0);
  };
  if (target >= 0) {
    // Owner and group carry over where the process may set them; the mode
    // comes after, since a change of owner clears set-id bits. Where the
    // temporary file cannot look like the old one, the old one is rewritten.
    (void)!fchown(fd, old.st_uid, old.st_gid);
    (void)!fchmod(fd, old.st_mode & 07777);
    struct stat made;
    if (fstat(fd, &made) != 0 || made.st_uid != old.st_uid || made.st_gid != old.st_gid ||
        made.st_mode != old.st_mode) {
      drop_temp();
      return finish_in_place();
    }
    close(target);
  }
  auto fail = [&](int err) {
    drop_temp();
    close(dir);
    out.error = err;
    return out;
  };
  if (const int err = write_all(fd, bytes)) return fail(err);
  if (fsync(fd) != 0) return fail(errno);
  // A rename keeps the inode and the time of change: this is the saved state.
  const auto saved = version_of_fd(fd);
  const int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (renameat(dir, temp.c_str(), dir, name.c_str()) != 0) return fail(errno);
  out.replaced = true;
  if (saved) note_version(window, resolved, *saved);
  // The new name is on disk only once the folder is; the data is already.
  if (fsync(dir) != 0 && errno != EINVAL) out.error = errno;
  close(dir);
  return out;
}

FileAccess::Removed FileAccess::remove(const std::string& path) const {
  Removed out;
  const auto resolved = resolve_path(path);
  if (!in_cache(resolved)) {
    out.refused = refusal(path);
    return out;
  }
  const Folder folder = open_folder_of(resolved, O_PATH);
  if (folder.fd < 0) {
    if (folder.error == ENOENT) return out;
    if (folder.error == ELOOP) out.refused = refusal(path);
    else out.error = folder.error;
    return out;
  }
  const int dir = folder.fd;
  if (!in_cache(folder.held)) {
    close(dir);
    out.refused = refusal(path);
    return out;
  }
  // unlinkat removes a link itself, never what it points to.
  if (unlinkat(dir, folder.name.c_str(), 0) != 0 && errno != ENOENT) out.error = errno;
  close(dir);
  return out;
}

std::string default_cache_dir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/" + kAppId;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/" + kAppId;
  return {};
}

}  // namespace vexa3d
