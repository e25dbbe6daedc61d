/*
 * Checks read_file_chunk against real files: which bytes come back as base64, where one read is
 * capped, and the exact text of each failure. The fixture writes a 100-byte file into its own
 * temporary directory and sends each read through one FileAccess as window "main". That FileAccess
 * is built on the directory's path, and a file elsewhere is refused until it is granted.
 */
#include "lib/file_chunks.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/base64.h"

namespace vexa3d {
namespace {

using testing::TempDir;
using testing::write_file;

class ReadChunkTest : public ::testing::Test {
 protected:
  ReadChunkTest() : access(dir.path()) {
    std::string hundred;
    // Byte n holds the value n, so a read that starts at the wrong offset gives other text; NUL
    // and newline bytes are among them.
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>(i);
    write_file(dir / "h.bin", hundred);
  }
  Result<std::string> read(const std::string& path, std::uint64_t offset, std::uint64_t len) {
    return read_file_chunk(access, "main", path, offset, len);
  }
  // Declared before access: members are built in this order, and access takes its path from dir.
  TempDir dir;
  FileAccess access;
};

TEST_F(ReadChunkTest, AnswersTheBytesAsBase64) {
  struct Case {
    std::uint64_t offset, len;
    std::size_t bytes;
  } cases[] = {
      {0, 10, 10},   // 16 characters ending in "=="
      {0, 100, 100}, {0, 1000, 100}, {98, 10, 2}, {99, 5, 1},
      {100, 10, 0},  // at the end
      {5000, 10, 0}, // beyond the end
      {0, 0, 0},
  };
  const std::string all = testing::read_file(dir / "h.bin");
  for (const auto& c : cases) {
    const auto r = read(dir / "h.bin", c.offset, c.len);
    ASSERT_TRUE(r.ok()) << r.error();
    // substr throws when its start lies past the end, so the offset is held to 100: 5000 becomes
    // 100 and yields an empty text.
    EXPECT_EQ(r.value(), base64_encode(all.substr(std::min<std::uint64_t>(c.offset, 100), c.bytes)))
        << c.offset << "+" << c.len;
    // Padded base64 takes four characters for each started group of three bytes: 10 bytes give 12
    // / 3 * 4 = 16, none give 0.
    EXPECT_EQ(r.value().size(), (c.bytes + 2) / 3 * 4);
  }
  EXPECT_EQ(read(dir / "h.bin", 0, 10).value().substr(14), "==");
}

TEST_F(ReadChunkTest, CapsOneReadAtOneMebibyte) {
  write_file(dir / "big.bin", std::string(3 * kReadChunkCap, 'x'));
  const auto r = read(dir / "big.bin", 0, 2 * kReadChunkCap);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().size(), 4 * ((kReadChunkCap + 2) / 3));
  EXPECT_EQ(r.value().size(), 1398104u);
}

TEST_F(ReadChunkTest, ReportsEachFailingStep) {
  const std::string missing = dir / "nope.bin";
  EXPECT_EQ(read(missing, 0, 10).error(),
            "Datei nicht lesbar (" + missing + "): No such file or directory (os error 2)");
  EXPECT_EQ(read(missing, 0, 0).error(),
            "Datei nicht lesbar (" + missing + "): No such file or directory (os error 2)");
  // The length 3 keeps the NUL inside the name; without it the text would end after "a".
  const std::string with_nul = dir / std::string("a\0b", 3);
  EXPECT_EQ(read(with_nul, 0, 1).error(),
            "Datei nicht lesbar (" + with_nul + "): file name contained an unexpected NUL byte");
  // 2^63 is one more than a signed 64-bit file offset can hold, so the seek fails, not the open.
  EXPECT_EQ(read(dir / "h.bin", 1ull << 63, 1).error(),
            "seek auf Offset 9223372036854775808 fehlgeschlagen: Invalid argument (os error 22)");
  EXPECT_EQ(read(dir / "h.bin", UINT64_MAX, 0).error(),
            "seek auf Offset 18446744073709551615 fehlgeschlagen: Invalid argument (os error 22)");
  // A directory can be opened for reading, so the failure comes from the read itself.
  std::filesystem::create_directories(dir / "sub");
  EXPECT_EQ(read(dir / "sub", 0, 10).error(),
            "read fehlgeschlagen (Offset 0): Is a directory (os error 21)");
}

TEST_F(ReadChunkTest, UnreadableFileGivesTheOpenError) {
  if (testing::running_as_root()) GTEST_SKIP() << "root reads every file";
  write_file(dir / "secret.bin", "x", 0000);
  EXPECT_EQ(read(dir / "secret.bin", 0, 1).error(),
            "Datei nicht lesbar (" + (dir / "secret.bin") + "): Permission denied (os error 13)");
}

TEST_F(ReadChunkTest, FollowsAFileThatChangesBetweenCalls) {
  write_file(dir / "c.bin", "0123456789");
  EXPECT_EQ(read(dir / "c.bin", 4, 4).value(), base64_encode("4567"));
  write_file(dir / "c.bin", "012345");
  EXPECT_EQ(read(dir / "c.bin", 4, 4).value(), base64_encode("45"));
  EXPECT_EQ(read(dir / "c.bin", 8, 4).value(), "");
}

TEST_F(ReadChunkTest, RefusesPathsOutsideTheGrants) {
  TempDir other;
  write_file(other / "private.key", "geheim");
  EXPECT_EQ(read(other / "private.key", 0, 10).error(),
            "Pfad nicht erlaubt (" + (other / "private.key") +
                "): weder in einem Dialog gewählt noch im Cache-Ordner der App");
  access.grant_read("main", other / "private.key");
  EXPECT_EQ(read(other / "private.key", 0, 10).value(), base64_encode("geheim"));
}

}  // namespace
}  // namespace vexa3d
