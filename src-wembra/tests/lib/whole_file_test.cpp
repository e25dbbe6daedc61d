#include "lib/whole_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace vexa3d {
namespace {

using testing::TempDir;

WholeFile read_path(const std::string& path, std::uint64_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  WholeFile out = read_whole_file(fd, limit);
  close(fd);
  return out;
}

// What each kind of path gives: the bytes up to the limit, the size above
// it, and the system's error for what is no file.
TEST(WholeFile, ReadsUpToTheLimitAndRefusesBeyond) {
  TempDir dir;
  testing::write_file(dir / "ten", "0123456789");
  testing::write_file(dir / "empty", "");
  std::filesystem::create_directories(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  auto at_limit = read_path(dir / "ten", 10);
  ASSERT_TRUE(at_limit.bytes.has_value());
  EXPECT_EQ(*at_limit.bytes, "0123456789");
  auto over = read_path(dir / "ten", 9);
  EXPECT_FALSE(over.bytes.has_value());
  EXPECT_EQ(over.too_large, 10u);
  auto empty = read_path(dir / "empty", 0);
  ASSERT_TRUE(empty.bytes.has_value());
  EXPECT_EQ(*empty.bytes, "");
  auto folder = read_path(dir / "folder", 10);
  EXPECT_FALSE(folder.bytes.has_value());
  EXPECT_EQ(folder.error, EISDIR);
  auto fifo = read_path(dir / "fifo", 10);
  EXPECT_TRUE(fifo.not_regular);
  EXPECT_FALSE(fifo.bytes.has_value());
}

// The default bound against a sparse file of 1.7 GB: refused by its size,
// nothing read.
TEST(WholeFile, LargeFileIsRefusedBySize) {
  TempDir dir;
  testing::write_file(dir / "big.stl", "");
  std::filesystem::resize_file(dir / "big.stl", 1700ull * 1024 * 1024);
  auto big = read_path(dir / "big.stl", kWholeFileLimit);
  EXPECT_FALSE(big.bytes.has_value());
  EXPECT_EQ(too_large_text(big.too_large),
            "Datei zu groß: 1700 MiB (1782579200 Bytes), höchstens 512 MiB");
}

}  // namespace
}  // namespace vexa3d
