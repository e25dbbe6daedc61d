// Picked files handed to a window's page by address rather than inside a
// reply, so that their bytes pass as they are, in pieces, without base64 or
// JSON. An address names one file opened after the grant check, is
// unguessable, serves once and only to the window it was made for, and
// lapses when not fetched in time or when that window's page goes.
#pragma once

#include <chrono>
#include <cstdint>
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

  struct Entry {
    int fd = -1;             // owned by whoever took the entry
    std::uint64_t size = 0;  // what the page gets at most
  };

  FileHandles() = default;
  ~FileHandles();
  FileHandles(const FileHandles&) = delete;
  FileHandles& operator=(const FileHandles&) = delete;

  // Keeps the open `fd` (closed here from now on) for `window`; its token,
  // or none (fd closed) when the system gives no randomness.
  std::optional<std::string> add(const std::string& window, int fd, std::uint64_t size,
                                 Clock::time_point now = Clock::now());
  // The entry, removed, when the token is known, has not lapsed and was made
  // for `window`. A token asked for by another window is dropped as well.
  std::optional<Entry> take(const std::string& token, const std::string& window,
                            Clock::time_point now = Clock::now());
  // The window's page went or reloaded: what it did not fetch is closed.
  void drop_window(const std::string& window);
  std::size_t pending() const;

 private:
  struct Held {
    Entry entry;
    std::string window;
    Clock::time_point made;
  };
  void drop_lapsed(Clock::time_point now);  // mu_ held

  mutable std::mutex mu_;
  std::map<std::string, Held> held_;  // by token
};

// Where a handle is fetched under the app's own origin, and back. The path
// lies outside the asset table's keys; anything else under it is no handle.
inline constexpr std::string_view kFileHandlePrefix = "/.vexa3d-file/";
std::string file_handle_path(const std::string& token);
bool is_file_handle_path(std::string_view request_path);
// The token of a well-formed handle path (32 lower-case hex digits); none
// for any other path.
std::optional<std::string> file_handle_token(std::string_view request_path);

}  // namespace vexa3d
