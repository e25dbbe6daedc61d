/*
 * Checks that sealed_memory_file returns a descriptor whose file holds exactly the given bytes,
 * even when there are none, and refuses a later write or truncation.
 */
#include "lib/memory_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace vexa3d {
namespace {

TEST(MemoryFile, HoldsTheBytesSealedAgainstChange) {
  std::string bytes(200000, '\0');
  // Multiplying by 7 and cutting to a byte runs through all 256 values before repeating, so the
  // content covers every byte value, NUL included.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const int fd = sealed_memory_file(bytes, "test");
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(static_cast<std::size_t>(st.st_size), bytes.size());
  std::string back(bytes.size(), 'x');
  EXPECT_EQ(pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(pwrite(fd, "z", 1, 0), -1) << "nothing changes it";
  EXPECT_NE(ftruncate(fd, 1), 0);
  close(fd);

  const int empty = sealed_memory_file("", "test");
  ASSERT_GE(empty, 0);
  ASSERT_EQ(fstat(empty, &st), 0);
  EXPECT_EQ(st.st_size, 0);
  close(empty);
}

}  // namespace
}  // namespace vexa3d
