// Picked files handed to a window's page by address rather than inside a
// reply, so that their bytes pass as they are, in pieces, without base64 or
// JSON. An address names one file opened after the grant check, is
// unguessable, serves once and only to the window it was made for, and
// lapses when not fetched in time or when that window's page goes.
//
// Each handle holds an open descriptor, so unfetched ones are bounded: a
// window holds at most kPerWindow of them, and a lapsed one is closed when
// its time is up (the registry asks to be woken then), not only at the next
// call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vexa3d {

class FileHandles {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLapse{60};
  // A long answer waits for a page that may be busy for minutes taking it in.
  static constexpr std::chrono::seconds kReplyLapse{600};
  // Far more than a page fetches at once (its bridge keeps a few in flight),
  // far fewer than the usual limit of 1024 descriptors.
  static constexpr std::size_t kPerWindow = 64;

  using Now = std::function<Clock::time_point()>;
  // Asks for close_lapsed() at or soon after the given time. Called without
  // the registry's lock held, from whichever thread added a handle.
  using Wake = std::function<void(Clock::time_point)>;

  struct Entry {
    int fd = -1;             // owned by whoever took the entry
    std::uint64_t size = 0;  // what the page gets at most
  };

  explicit FileHandles(Now now = Clock::now, Wake wake = nullptr);
  ~FileHandles();
  FileHandles(const FileHandles&) = delete;
  FileHandles& operator=(const FileHandles&) = delete;

  // Set once, before any handle is added, by the layer that has a timer.
  void set_wake(Wake wake);

  // Closes what lapsed; none when `window` may hold one more handle, else
  // the refusal text. Asked before a file is opened for a handle.
  std::optional<std::string> room_for(const std::string& window);

  // Keeps the open `fd` (closed here from now on) for `window` until it is
  // fetched or `lapse` is up: its token, or none (fd closed, and why in
  // `refused`) beyond the window's bound or when the system gives no
  // randomness.
  std::optional<std::string> add(const std::string& window, int fd, std::uint64_t size,
                                 std::string* refused = nullptr,
                                 std::chrono::seconds lapse = kLapse);
  // The entry, removed, when the token is known, has not lapsed and was made
  // for `window`. A token asked for by another window is dropped as well.
  std::optional<Entry> take(const std::string& token, const std::string& window);
  // The window's page went or reloaded: what it did not fetch is closed.
  void drop_window(const std::string& window);
  // Closes the handles whose time is up and asks to be woken for the next;
  // how many were closed.
  std::size_t close_lapsed();
  std::size_t pending() const;

 private:
  struct Held {
    Entry entry;
    std::string window;
    Clock::time_point lapses;
  };
  std::size_t drop_lapsed(Clock::time_point now);  // mu_ held
  std::size_t held_by(const std::string& window) const;  // mu_ held
  // The time to be woken at, when no wake-up is asked for yet; mu_ held.
  std::optional<Clock::time_point> wake_needed();

  const Now now_;
  Wake wake_;
  mutable std::mutex mu_;
  std::map<std::string, Held> held_;  // by token
  std::optional<Clock::time_point> wake_at_;  // the wake-up asked for
};

// The refusal when a window holds kPerWindow unfetched handles.
std::string too_many_handles_text();

// Where a handle is fetched under the app's own origin, and back. The path
// lies outside the asset table's keys; anything else under it is no handle.
inline constexpr std::string_view kFileHandlePrefix = "/.vexa3d-file/";
std::string file_handle_path(const std::string& token);
bool is_file_handle_path(std::string_view request_path);
// The token of a well-formed handle path (32 lower-case hex digits); none
// for any other path.
std::optional<std::string> file_handle_token(std::string_view request_path);

}  // namespace vexa3d
