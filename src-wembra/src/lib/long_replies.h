// Long answers handed to a window's page in pieces that the page asks for
// one by one. Each piece becomes a value for the page on the main loop, a
// copy that grows with the piece (WebKit also interns the text it passes
// on); 2 MiB cost that loop about 5 ms. WebKit reads what the app serves
// through its scheme 8 KiB per turn of the main loop, which on a loaded
// machine made a long answer take minutes that way.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace vexa3d {

// Where the pieces of `text` begin: each at most `limit` bytes, none cut
// inside a UTF-8 character (a piece becomes a text of its own in the page).
// A character longer than `limit` gets a piece of its own.
std::vector<std::size_t> utf8_piece_starts(std::string_view text, std::size_t limit);

// Main thread only.
class LongReplies {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  static constexpr std::size_t kPieceBytes = 2 * 1024 * 1024;
  // The bridge takes each answer in at once; more waiting means a page that
  // does not, and each holds up to the reply's size in memory.
  static constexpr std::size_t kWaiting = 8;
  // A page busy for minutes still gets its answer; one that went quiet
  // gives the memory back.
  static constexpr std::chrono::seconds kLapse{600};

  struct Announce {
    std::uint64_t id = 0;
    std::size_t pieces = 0;
    std::size_t size = 0;
  };
  struct Piece {
    std::shared_ptr<const std::string> text;  // keeps `bytes` alive
    std::string_view bytes;
  };

  explicit LongReplies(Now now = Clock::now, std::size_t piece_bytes = kPieceBytes);

  // Keeps `text` until its pieces were taken or it lapsed; the refusal text
  // when the window already has kWaiting answers waiting.
  Result<Announce> keep(std::shared_ptr<const std::string> text);
  // Piece `index` of answer `id`, each once; the answer is given up after
  // its last piece. An unknown, lapsed or already taken piece is refused
  // and gives up that answer: the page cannot put it together any more.
  Result<Piece> take(std::uint64_t id, std::size_t index);
  // What waits, given back: the page went.
  std::vector<std::shared_ptr<const std::string>> clear();
  std::size_t waiting() const { return replies_.size(); }

 private:
  struct Waiting {
    std::shared_ptr<const std::string> text;
    std::vector<std::size_t> starts;
    std::vector<bool> taken;
    std::size_t left = 0;
    Clock::time_point until;
  };
  void drop_lapsed();

  Now now_;
  std::size_t piece_bytes_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Waiting> replies_;
};

}  // namespace vexa3d
