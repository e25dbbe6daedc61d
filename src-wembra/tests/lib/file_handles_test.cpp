#include "lib/file_handles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>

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

// A handle serves once, only to its window, and not after it lapsed; each
// way of losing it closes the file.
TEST(FileHandles, ServesOnceToItsWindowUntilItLapses) {
  FileHandles handles;
  const auto t0 = Clock::now();

  const int fd = new_fd();
  const auto token = handles.add("main", fd, 42, t0);
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(file_handle_token(file_handle_path(*token)).has_value());
  auto got = handles.take(*token, "main", t0 + std::chrono::seconds(1));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->fd, fd);
  EXPECT_EQ(got->size, 42u);
  EXPECT_FALSE(handles.take(*token, "main", t0).has_value()) << "a second fetch gets nothing";
  EXPECT_TRUE(is_open(fd)) << "the taker owns it now";
  close(fd);

  // Asked for by another window: refused, and gone for its own window too.
  const int other = new_fd();
  const auto foreign = handles.add("main", other, 1, t0);
  EXPECT_FALSE(handles.take(*foreign, "doc-0", t0).has_value());
  EXPECT_FALSE(handles.take(*foreign, "main", t0).has_value());
  EXPECT_FALSE(is_open(other));

  // Not fetched in time.
  const int late = new_fd();
  const auto lapsing = handles.add("main", late, 1, t0);
  EXPECT_FALSE(handles.take(*lapsing, "main", t0 + FileHandles::kLapse).has_value());
  EXPECT_FALSE(is_open(late));

  // The window's page went: its handles go, another window's stay.
  const int a = new_fd(), b = new_fd();
  const auto ta = handles.add("doc-0", a, 1, t0);
  const auto tb = handles.add("doc-1", b, 1, t0);
  handles.drop_window("doc-0");
  EXPECT_FALSE(is_open(a));
  EXPECT_EQ(handles.pending(), 1u);
  auto kept = handles.take(*tb, "doc-1", t0);
  ASSERT_TRUE(kept.has_value());
  close(kept->fd);
  EXPECT_EQ(handles.pending(), 0u);
  (void)ta;
}

TEST(FileHandles, TokensDiffer) {
  FileHandles handles;
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) seen.insert(*handles.add("main", new_fd(), 0));
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(handles.pending(), 64u);  // closed with the registry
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
