#include "lib/file_access.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include <vector>

#include "lib/app_identity.h"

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
  return "Pfad nicht erlaubt (" + path +
         "): weder in einem Dialog gewählt noch im Cache-Ordner der App";
}

}  // namespace

std::string resolve_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  std::string absolute = path;
  if (absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {};
    absolute = std::string(cwd) + "/" + absolute;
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

void FileAccess::grant_read(const std::string& path) {
  const auto resolved = resolve_path(path);
  if (resolved.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  readable_.insert(resolved);
}

void FileAccess::grant_write(const std::string& path) {
  const auto resolved = resolve_path(path);
  if (resolved.empty()) return;
  std::lock_guard<std::mutex> lock(mu_);
  writable_.insert(resolved);
  readable_.insert(resolved);
}

bool FileAccess::in_cache(const std::string& resolved) const {
  if (cache_dir_.empty()) return false;
  // Resolved afresh: the folder may be created or replaced while we run.
  const auto root = resolve_path(cache_dir_);
  if (root.empty() || root == "/") return false;
  return resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0 &&
         resolved[root.size()] == '/';
}

std::optional<std::string> FileAccess::check_read(const std::string& path) const {
  const auto resolved = resolve_path(path);
  if (!resolved.empty()) {
    if (in_cache(resolved)) return std::nullopt;
    std::lock_guard<std::mutex> lock(mu_);
    if (readable_.count(resolved)) return std::nullopt;
  }
  return refusal(path);
}

std::optional<std::string> FileAccess::check_write(const std::string& path) const {
  const auto resolved = resolve_path(path);
  if (!resolved.empty()) {
    if (in_cache(resolved)) return std::nullopt;
    std::lock_guard<std::mutex> lock(mu_);
    if (writable_.count(resolved)) return std::nullopt;
  }
  return refusal(path);
}

std::string default_cache_dir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/" + kAppId;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/" + kAppId;
  return {};
}

}  // namespace vexa3d
