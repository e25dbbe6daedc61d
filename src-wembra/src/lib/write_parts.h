// Whole-file writes that the page sends in parts, so that no message has to
// carry a large file. The parts are kept until the last one has come; the
// file is then written once, whole, as a save of one message is, so that a
// failed or abandoned save leaves the old file as it was.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "lib/result.h"
#include "lib/whole_file.h"

namespace vexa3d {

class WriteParts {
 public:
  // Writes under way in one window at once (a save each).
  static constexpr std::size_t kOpenPerWindow = 4;

  // Adds the part at `offset` to the write of `target` from `window`: offset
  // 0 starts it (anew), any other offset must follow the parts received.
  // Answers the whole bytes with the last part, nothing before it, or the
  // refusal text; a refused part ends that write. A file, and all that a
  // window's unfinished writes hold together, stay within `limit`.
  Result<std::optional<std::string>> add(const std::string& window, const std::string& target,
                                         std::uint64_t offset, std::string part, bool last,
                                         std::uint64_t limit = kWholeFileLimit);
  // Ends the write of `target` without writing.
  void abandon(const std::string& window, const std::string& target);
  // The window's page went or reloaded: its unfinished writes go.
  void drop_window(const std::string& window);
  std::size_t open() const;

 private:
  struct Key {
    std::string window;
    std::string target;
    bool operator<(const Key& o) const {
      return window != o.window ? window < o.window : target < o.target;
    }
  };
  mutable std::mutex mu_;
  std::map<Key, std::string> held_;
};

}  // namespace vexa3d
