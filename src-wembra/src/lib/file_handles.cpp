#include "lib/file_handles.h"

#include <unistd.h>

#include "lib/random_token.h"

namespace vexa3d {

FileHandles::~FileHandles() {
  for (auto& [token, held] : held_) close(held.entry.fd);
}

std::optional<std::string> FileHandles::add(const std::string& window, int fd, std::uint64_t size,
                                            Clock::time_point now) {
  auto token = random_token();
  if (!token) {
    close(fd);
    return std::nullopt;
  }
  std::lock_guard<std::mutex> lock(mu_);
  drop_lapsed(now);
  held_[*token] = Held{Entry{fd, size}, window, now};
  return token;
}

std::optional<FileHandles::Entry> FileHandles::take(const std::string& token,
                                                    const std::string& window,
                                                    Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mu_);
  drop_lapsed(now);
  auto it = held_.find(token);
  if (it == held_.end()) return std::nullopt;
  Held held = std::move(it->second);
  held_.erase(it);
  if (held.window != window) {
    close(held.entry.fd);
    return std::nullopt;
  }
  return held.entry;
}

void FileHandles::drop_window(const std::string& window) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->second.window == window) {
      close(it->second.entry.fd);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t FileHandles::pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  return held_.size();
}

void FileHandles::drop_lapsed(Clock::time_point now) {
  for (auto it = held_.begin(); it != held_.end();) {
    if (now - it->second.made >= kLapse) {
      close(it->second.entry.fd);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string file_handle_path(const std::string& token) {
  return std::string(kFileHandlePrefix) + token;
}

bool is_file_handle_path(std::string_view request_path) {
  return request_path.substr(0, kFileHandlePrefix.size()) == kFileHandlePrefix;
}

std::optional<std::string> file_handle_token(std::string_view request_path) {
  if (!is_file_handle_path(request_path)) return std::nullopt;
  const std::string_view token = request_path.substr(kFileHandlePrefix.size());
  if (token.size() != 32) return std::nullopt;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(token);
}

}  // namespace vexa3d
