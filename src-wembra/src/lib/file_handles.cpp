/*
 * Keeps open descriptors in a map by token until they are fetched, lapse or lose their window. add
 * puts one in and take passes it to the caller; on the other ways out the registry closes it. One
 * mutex guards the map and the wake-up state, and room_for, add, take and close_lapsed sweep
 * lapsed entries before doing their own work. The wake callback asks for a later close_lapsed,
 * which in turn asks for the next wake-up, so idle handles are closed without another request.
 */
#include "lib/file_handles.h"

#include <unistd.h>

#include <algorithm>

#include "lib/random_token.h"

namespace vexa3d {

FileHandles::FileHandles(Now now, Wake wake) : now_(std::move(now)), wake_(std::move(wake)) {}

// Takes no lock, so no other thread may still be using the registry.
FileHandles::~FileHandles() {
  for (auto& [token, held] : held_) close(held.entry.fd);
}

void FileHandles::set_wake(Wake wake) {
  std::lock_guard<std::mutex> lock(mu_);
  wake_ = std::move(wake);
}

// Reserves nothing: another thread may take the last place before the file is open, which is why
// add counts again.
std::optional<std::string> FileHandles::room_for(const std::string& window) {
  std::lock_guard<std::mutex> lock(mu_);
  drop_lapsed(now_());
  if (held_by(window) >= kPerWindow) return too_many_handles_text();
  return std::nullopt;
}

std::optional<std::string> FileHandles::add(const std::string& window, int fd, std::uint64_t size,
                                            std::string* refused, std::chrono::seconds lapse) {
  auto refuse = [&](std::string why) -> std::optional<std::string> {
    close(fd);
    if (refused) *refused = std::move(why);
    return std::nullopt;
  };
  auto token = random_token();
  if (!token) return refuse("keine Zufallszahlen für die Freigabe");
  std::optional<Clock::time_point> wake_at;
  Wake wake;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto now = now_();
    drop_lapsed(now);
    if (held_by(window) >= kPerWindow) return refuse(too_many_handles_text());
    held_[*token] = Held{Entry{fd, size}, window, now + lapse};
    wake_at = wake_needed();
    wake = wake_;
  }
  // Called after the lock is released: a callback that led straight back into close_lapsed would
  // otherwise block on the mutex this thread already holds.
  if (wake_at && wake) wake(*wake_at);
  return token;
}

std::optional<FileHandles::Entry> FileHandles::take(const std::string& token,
                                                    const std::string& window) {
  std::lock_guard<std::mutex> lock(mu_);
  drop_lapsed(now_());
  auto it = held_.find(token);
  if (it == held_.end()) return std::nullopt;
  // Moved out first, because erasing destroys the entry `it` points to.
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

std::size_t FileHandles::close_lapsed() {
  std::optional<Clock::time_point> wake_at;
  Wake wake;
  std::size_t closed = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto now = now_();
    // The wake-up asked for has come: the next one is asked for afresh. An
    // earlier call leaves it standing.
    if (wake_at_ && now >= *wake_at_) wake_at_.reset();
    closed = drop_lapsed(now);
    // Has to follow the sweep, so that the time comes from the handles that remain.
    wake_at = wake_needed();
    wake = wake_;
  }
  if (wake_at && wake) wake(*wake_at);
  return closed;
}

std::size_t FileHandles::pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  return held_.size();
}

std::size_t FileHandles::drop_lapsed(Clock::time_point now) {
  std::size_t dropped = 0;
  for (auto it = held_.begin(); it != held_.end();) {
    // The limit itself counts as lapsed: a handle added at second 0 with 60 seconds can be taken
    // at 59 and is closed at 60.
    if (now >= it->second.lapses) {
      close(it->second.entry.fd);
      it = held_.erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
  return dropped;
}

std::size_t FileHandles::held_by(const std::string& window) const {
  return static_cast<std::size_t>(std::count_if(
      held_.begin(), held_.end(), [&](const auto& h) { return h.second.window == window; }));
}

// wake_at_ stays set when handles are fetched early. Say a wake-up stands for second 60 and the
// map is empty again: a handle added to lapse at 70 asks for nothing, because the call at 60
// clears wake_at_ and asks for 70. One that lapses at 40 asks at once.
std::optional<FileHandles::Clock::time_point> FileHandles::wake_needed() {
  if (held_.empty()) return std::nullopt;
  Clock::time_point first = Clock::time_point::max();
  for (const auto& [token, held] : held_) first = std::min(first, held.lapses);
  // One wake-up at a time, for the handle that lapses first; a later one is
  // asked for only when it comes sooner.
  if (wake_at_ && *wake_at_ <= first) return std::nullopt;
  wake_at_ = first;
  return first;
}

std::string too_many_handles_text() {
  return "zu viele Dateien warten auf ihren Abruf (höchstens " + std::to_string(FileHandles::kPerWindow) +
         " je Fenster); bitte erneut versuchen, wenn sie gelesen sind";
}

std::string file_handle_path(const std::string& token) {
  return std::string(kFileHandlePrefix) + token;
}

bool is_file_handle_path(std::string_view request_path) {
  // substr shortens the count to what is there, so a path shorter than the prefix simply compares
  // unequal.
  return request_path.substr(0, kFileHandlePrefix.size()) == kFileHandlePrefix;
}

std::optional<std::string> file_handle_token(std::string_view request_path) {
  if (!is_file_handle_path(request_path)) return std::nullopt;
  const std::string_view token = request_path.substr(kFileHandlePrefix.size());
  // The exact length also turns away a token followed by a slash or a query.
  if (token.size() != 32) return std::nullopt;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(token);
}

}  // namespace vexa3d
