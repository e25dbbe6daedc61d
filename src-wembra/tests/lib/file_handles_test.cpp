#include "lib/file_handles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <vector>

namespace vexa3d {
namespace {

using Clock = FileHandles::Clock;

// A descriptor whose closing can be seen: fcntl on it fails once closed.
int new_fd() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A clock that moves only when told.
struct FakeClock {
  Clock::time_point t = Clock::time_point() + std::chrono::hours(1);
  FileHandles::Now now() {
    return [this] { return t; };
  }
};

// A handle serves once, only to its window, and not after it lapsed; each
// way of losing it closes the file.
TEST(FileHandles, ServesOnceToItsWindowUntilItLapses) {
  FakeClock clock;
  FileHandles handles(clock.now());

  const int fd = new_fd();
  const auto token = handles.add("main", fd, 42);
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(file_handle_token(file_handle_path(*token)).has_value());
  clock.t += std::chrono::seconds(1);
  auto got = handles.take(*token, "main");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->fd, fd);
  EXPECT_EQ(got->size, 42u);
  EXPECT_FALSE(handles.take(*token, "main").has_value()) << "a second fetch gets nothing";
  EXPECT_TRUE(is_open(fd)) << "the taker owns it now";
  close(fd);

  // Asked for by another window: refused, and gone for its own window too.
  const int other = new_fd();
  const auto foreign = handles.add("main", other, 1);
  EXPECT_FALSE(handles.take(*foreign, "doc-0").has_value());
  EXPECT_FALSE(handles.take(*foreign, "main").has_value());
  EXPECT_FALSE(is_open(other));

  // Not fetched in time.
  const int late = new_fd();
  const auto lapsing = handles.add("main", late, 1);
  clock.t += FileHandles::kLapse;
  EXPECT_FALSE(handles.take(*lapsing, "main").has_value());
  EXPECT_FALSE(is_open(late));

  // The window's page went: its handles go, another window's stay.
  const int a = new_fd(), b = new_fd();
  const auto ta = handles.add("doc-0", a, 1);
  const auto tb = handles.add("doc-1", b, 1);
  handles.drop_window("doc-0");
  EXPECT_FALSE(is_open(a));
  EXPECT_EQ(handles.pending(), 1u);
  auto kept = handles.take(*tb, "doc-1");
  ASSERT_TRUE(kept.has_value());
  close(kept->fd);
  EXPECT_EQ(handles.pending(), 0u);
  (void)ta;
}

// A handle nobody fetches is closed when its time is up, by the wake-up the
// registry asked for, with no further add or take; the next one is asked for
// the handle that lapses next.
TEST(FileHandles, ALapsedHandleIsClosedOnTimeWithoutAnotherCall) {
  FakeClock clock;
  std::vector<Clock::time_point> wakes;
  FileHandles handles(clock.now(), [&](Clock::time_point at) { wakes.push_back(at); });
  const auto t0 = clock.t;
  const int first = new_fd();
  ASSERT_TRUE(handles.add("main", first, 1));
  clock.t += std::chrono::seconds(10);
  const int second = new_fd();
  ASSERT_TRUE(handles.add("doc-0", second, 1));
  ASSERT_EQ(wakes.size(), 1u) << "one wake-up at a time";
  EXPECT_EQ(wakes[0], t0 + FileHandles::kLapse);

  // The wake-up comes: the first is closed, the second has 10 s left.
  clock.t = wakes[0];
  EXPECT_EQ(handles.close_lapsed(), 1u);
  EXPECT_FALSE(is_open(first));
  EXPECT_TRUE(is_open(second));
  ASSERT_EQ(wakes.size(), 2u);
  EXPECT_EQ(wakes[1], t0 + std::chrono::seconds(10) + FileHandles::kLapse);
  clock.t = wakes[1];
  EXPECT_EQ(handles.close_lapsed(), 1u);
  EXPECT_FALSE(is_open(second));
  EXPECT_EQ(handles.pending(), 0u);
  EXPECT_EQ(wakes.size(), 2u) << "nothing left to wake for";
}

// A long answer's handle waits longer than a picked file's; a file added
// after it still lapses first and is woken for first.
TEST(FileHandles, AnAnswerWaitsLongerThanAPickedFile) {
  FakeClock clock;
  std::vector<Clock::time_point> wakes;
  FileHandles handles(clock.now(), [&](Clock::time_point at) { wakes.push_back(at); });
  const auto t0 = clock.t;
  const int answer = new_fd();
  const auto reply = handles.add("main", answer, 1, nullptr, FileHandles::kReplyLapse);
  ASSERT_TRUE(reply.has_value());
  const int picked = new_fd();
  ASSERT_TRUE(handles.add("main", picked, 1));
  ASSERT_EQ(wakes.size(), 2u);
  EXPECT_EQ(wakes[1], t0 + FileHandles::kLapse) << "the sooner lapse is asked for";

  clock.t = wakes[1];
  EXPECT_EQ(handles.close_lapsed(), 1u);
  EXPECT_FALSE(is_open(picked));
  EXPECT_TRUE(is_open(answer));
  ASSERT_EQ(wakes.size(), 3u);
  EXPECT_EQ(wakes[2], t0 + FileHandles::kReplyLapse);

  clock.t = t0 + FileHandles::kReplyLapse - std::chrono::seconds(1);
  auto got = handles.take(*reply, "main");
  ASSERT_TRUE(got.has_value());
  close(got->fd);
}

// A window holds a bounded number of unfetched handles: beyond it, it is
// refused before anything is opened, and room comes back as handles are
// fetched or lapse. Other windows have their own room.
TEST(FileHandles, AWindowHoldsABoundedNumber) {
  FakeClock clock;
  FileHandles handles(clock.now());
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < FileHandles::kPerWindow; ++i) {
    ASSERT_FALSE(handles.room_for("main").has_value()) << i;
    tokens.push_back(*handles.add("main", new_fd(), 1));
  }
  EXPECT_EQ(handles.room_for("main"), too_many_handles_text());
  EXPECT_EQ(too_many_handles_text(),
            "zu viele Dateien warten auf ihren Abruf (höchstens 64 je Fenster); "
            "bitte erneut versuchen, wenn sie gelesen sind");
  // Also an add that raced past the check is refused, and its file closed.
  const int extra = new_fd();
  std::string why;
  EXPECT_FALSE(handles.add("main", extra, 1, &why).has_value());
  EXPECT_EQ(why, too_many_handles_text());
  EXPECT_FALSE(is_open(extra));
  EXPECT_FALSE(handles.room_for("doc-0").has_value()) << "each window has its own bound";

  auto got = handles.take(tokens[0], "main");
  ASSERT_TRUE(got.has_value());
  close(got->fd);
  EXPECT_FALSE(handles.room_for("main").has_value()) << "a fetch frees its place";
  ASSERT_TRUE(handles.add("main", new_fd(), 1));
  EXPECT_TRUE(handles.room_for("main").has_value());
  clock.t += FileHandles::kLapse;
  EXPECT_FALSE(handles.room_for("main").has_value()) << "lapsed ones are closed first";
  EXPECT_EQ(handles.pending(), 0u);
}

TEST(FileHandles, TokensDiffer) {
  FileHandles handles;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < FileHandles::kPerWindow; ++i) {
    seen.insert(*handles.add("main", new_fd(), 0));
  }
  EXPECT_EQ(seen.size(), FileHandles::kPerWindow);
  EXPECT_EQ(handles.pending(), FileHandles::kPerWindow);  // closed with the registry
}

// Only the exact form names a handle; nothing else under the prefix can
// reach a file.
TEST(FileHandles, PathsThatNameAHandle) {
  const std::string tok = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string path;
    bool under_prefix;
    bool token;
  } cases[] = {
      {"/.vexa3d-file/" + tok, true, true},
      {"/.vexa3d-file/" + tok + "/", true, false},
      {"/.vexa3d-file/" + tok.substr(1), true, false},
      {"/.vexa3d-file/" + tok + "0", true, false},
      {"/.vexa3d-file/0123456789ABCDEF0123456789abcdef", true, false},
      {"/.vexa3d-file/../index.html", true, false},
      {"/.vexa3d-file/", true, false},
      {"/.vexa3d-file", false, false},
      {"/index.html", false, false},
      {"//.vexa3d-file/" + tok, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_file_handle_path(c.path), c.under_prefix) << c.path;
    EXPECT_EQ(file_handle_token(c.path).has_value(), c.token) << c.path;
  }
  EXPECT_EQ(*file_handle_token("/.vexa3d-file/" + tok), tok);
}

}  // namespace
}  // namespace vexa3d
