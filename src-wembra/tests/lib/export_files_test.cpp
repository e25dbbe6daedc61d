/*
 * Checks writing an export piece by piece into a file and removing that file again. Each piece
 * arrives as Base64 with its offset, is decoded first, and then goes through FileAccess, which
 * decides whether the path may be touched. Success returns the offset just after the piece;
 * failure returns a German text, with the system's reason where the system refused. Pieces carry
 * no state from call to call except the file itself, so offset 0 has to come first.
 */
#include "lib/export_files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/base64.h"

namespace vexa3d {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

class ExportFilesTest : public ::testing::Test {
 protected:
  // The temporary folder serves as the cache folder, so files in it can be written without a
  // grant. dir must stay declared before access, because members are built in that order and
  // access takes its path.
  ExportFilesTest() : access(dir.path()) {}
  Result<std::uint64_t> write(const std::string& path, std::uint64_t offset,
                              const std::string& bytes) {
    return export_write_chunk(access, "main", path, offset, base64_encode(bytes));
  }
  TempDir dir;
  FileAccess access;
};

TEST_F(ExportFilesTest, WritesPiecesAtTheirOffsets) {
  const std::string f = dir / "out.tmp";
  EXPECT_EQ(write(f, 0, "Hallo").value(), 5u);
  EXPECT_EQ(write(f, 5, " Welt").value(), 10u);
  EXPECT_EQ(read_file(f), "Hallo Welt");

  EXPECT_EQ(write(f, 1, "E").value(), 2u);  // in place, length unchanged
  EXPECT_EQ(read_file(f), "HEllo Welt");

  EXPECT_EQ(write(f, 14, "!").value(), 15u);  // past the end: the gap reads as zeros
  // The explicit length is needed because a plain literal would end at the first zero byte. Ten
  // old bytes, four zeros and the "!" at offset 14 make 15.
  EXPECT_EQ(read_file(f), std::string("HEllo Welt\0\0\0\0!", 15));

  EXPECT_EQ(write(f, 5, " Welt").value(), 10u);  // a repeated piece changes nothing
  EXPECT_EQ(read_file(f), std::string("HEllo Welt\0\0\0\0!", 15));

  EXPECT_EQ(write(f, 0, "ab").value(), 2u);  // offset 0 empties the file first
  EXPECT_EQ(read_file(f), "ab");
}

TEST_F(ExportFilesTest, BadPiecesLeaveTheDiskUntouched) {
  const std::string f = dir / "keep.tmp";
  write_file(f, "bleibt");
  const std::pair<std::string, std::string> cases[] = {
      {"", "leerer Chunk"},
      {"Zm9v Yg==", "Base64-Decoding fehlgeschlagen: Invalid symbol 32, offset 4."},
      {"QQ", "Base64-Decoding fehlgeschlagen: Invalid padding"},
      {"Q", "Base64-Decoding fehlgeschlagen: Invalid input length: 1"},
      {"a-b_", "Base64-Decoding fehlgeschlagen: Invalid symbol 45, offset 1."},
  };
  // Both calls use offset 0, which would empty keep.tmp or create new.tmp if the file were opened
  // before the piece was decoded and checked.
  for (const auto& [b64, error] : cases) {
    EXPECT_EQ(export_write_chunk(access, "main", f, 0, b64).error(), error);
    EXPECT_EQ(export_write_chunk(access, "main", dir / "new.tmp", 0, b64).error(), error);
  }
  EXPECT_EQ(read_file(f), "bleibt");
  EXPECT_FALSE(std::filesystem::exists(dir / "new.tmp"));
}

TEST_F(ExportFilesTest, ReportsOpenSeekAndPathFaults) {
  const std::string no_folder = dir / "fehlt/x.tmp";
  EXPECT_EQ(write(no_folder, 0, "x").error(),
            "Temp-Datei nicht anlegbar (" + no_folder + "): No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir / "fehlt"));

  std::filesystem::create_directories(dir / "ordner");
  EXPECT_EQ(write(dir / "ordner", 0, "x").error(),
            "Temp-Datei nicht anlegbar (" + (dir / "ordner") + "): Is a directory (os error 21)");

  // The length 3 keeps the zero byte in the name. As a C string the path would end after "a" and
  // name another file, so it has to be rejected as a whole.
  const std::string with_nul = dir / std::string("a\0b", 3);
  EXPECT_EQ(write(with_nul, 3, "x").error(),
            "Temp-Datei nicht anlegbar (" + with_nul +
                "): file name contained an unexpected NUL byte");

  const std::string far = dir / "far.tmp";
  // 2^63 is one more than a signed 64-bit file offset can hold, so the seek fails.
  EXPECT_EQ(write(far, 1ull << 63, "x").error(),
            "seek auf Offset 9223372036854775808 fehlgeschlagen: Invalid argument (os error 22)");
  EXPECT_TRUE(std::filesystem::exists(far)) << "created before the seek";
}

TEST_F(ExportFilesTest, RemovesAndCountsMissingAsRemoved) {
  const std::string f = dir / "weg.tmp";
  write_file(f, "x");
  EXPECT_TRUE(export_remove(access, f).ok());
  EXPECT_FALSE(std::filesystem::exists(f));
  EXPECT_TRUE(export_remove(access, f).ok());  // twice
  EXPECT_TRUE(export_remove(access, dir / "kein/ordner.tmp").ok());

  std::filesystem::create_directories(dir / "ordner");
  // Just the start is compared, as the system's reason for not unlinking a folder differs between
  // platforms.
  const auto folder = export_remove(access, dir / "ordner");
  EXPECT_EQ(folder.error().rfind("Temp-Datei nicht löschbar (" + (dir / "ordner") + "): ", 0), 0u)
      << folder.error();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ordner"));

  write_file(dir / "datei", "x");
  // A file used as a folder gives "Not a directory", which unlike a missing file or folder does
  // not count as removed.
  EXPECT_EQ(export_remove(access, dir / "datei/x").error(),
            "Temp-Datei nicht löschbar (" + (dir / "datei/x") + "): Not a directory (os error 20)");
  const std::string with_nul = dir / std::string("a\0b", 3);
  EXPECT_EQ(export_remove(access, with_nul).error(),
            "Temp-Datei nicht löschbar (" + with_nul +
                "): file name contained an unexpected NUL byte");
}

TEST_F(ExportFilesTest, RefusesPathsOutsideTheGrants) {
  // A second temporary folder lies outside the cache folder, so nothing in it is open without a
  // grant.
  TempDir home;
  const std::string victim = home / ".bashrc";
  write_file(victim, "original");
  const std::string refusal = "Pfad nicht erlaubt (" + victim +
                              "): weder in einem Dialog gewählt noch im Cache-Ordner der App";
  EXPECT_EQ(write(victim, 0, "boese").error(), refusal);
  EXPECT_EQ(export_remove(access, victim).error(), refusal);
  EXPECT_EQ(read_file(victim), "original");

  // A link in the cache folder does not lead out of it.
  std::filesystem::create_symlink(victim, dir / "link.tmp");
  // The refusal names the path as it was given, not the file the link leads to.
  EXPECT_EQ(write(dir / "link.tmp", 0, "boese").error(),
            "Pfad nicht erlaubt (" + (dir / "link.tmp") +
                "): weder in einem Dialog gewählt noch im Cache-Ordner der App");
  EXPECT_EQ(read_file(victim), "original");

  access.grant_read("main", victim);  // picked to open: still not writable
  EXPECT_EQ(write(victim, 0, "boese").error(), refusal);
  access.grant_write("main", victim);  // picked as a save target
  EXPECT_EQ(write(victim, 0, "neu").value(), 3u);
  EXPECT_EQ(read_file(victim), "neu");
}

}  // namespace
}  // namespace vexa3d
