/*
 * Checks the way of a download from its proposed name to a finished file: the name is accepted or
 * refused, the folder chosen, and the content saved under the first free name. A save never
 * replaces what already has the name, be it a file or a link, but moves on to a numbered one. It
 * also clears temporary files that an interrupted save left in the folder. The tests work on real
 * temporary folders, since links, file times and leftover entries matter here.
 */
#include "lib/download_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "support/temp_dir.h"

namespace vexa3d {
namespace {

TEST(DownloadFolder, RefusesHiddenNamesAndPaths) {
  const std::pair<std::string, bool> rows[] = {
      {"teil.stl", true},
      {"lumo3d", true},
      {"a b (2).lumo", true},
      {"", false},
      {".", false},
      {"..", false},
      {".bash_login", false},
      {".profile", false},
      {"../x.stl", false},
      {"a/b.stl", false},
      {"/etc/x", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, ok] : rows) {
    // The function returns the reason for a refusal, so no value means that the name is accepted.
    const auto refused = download_name_refusal(name);
    EXPECT_EQ(!refused.has_value(), ok) << name;
    if (refused) EXPECT_EQ(refused->rfind("Ungueltiger Dateiname fuer den Download-Ordner: ", 0), 0u);
  }
}

// A special folder counts only if it is absolute and not the home folder, with or without a
// trailing slash. In the other cases Downloads below home is used.
TEST(DownloadFolder, NeverTheHomeFolderItself) {
  testing::TempDir home;
  const std::string h = home.path();
  const std::string dl = home / "Herunterladen";
  const std::pair<std::optional<std::string>, std::string> rows[] = {
      {dl, dl},
      {std::nullopt, h + "/Downloads"},
      {"relativ", h + "/Downloads"},
      {h, h + "/Downloads"},
      {h + "/", h + "/Downloads"},
  };
  for (const auto& [special, want] : rows) {
    // An absent row value is passed as a null pointer, the way a caller says that no special
    // folder is known.
    EXPECT_EQ(download_folder(special ? special->c_str() : nullptr, h), want)
        << special.value_or("(none)");
  }
}

TEST(DownloadFolder, SavesNewFilesOnlyAndLeavesNoTemporaryFile) {
  testing::TempDir home;
  const std::string dir = home / "Downloads";  // made by the first save
  auto saved = save_in_download_folder(dir, "teil.stl", "solid");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), "teil.stl");
  EXPECT_EQ(testing::read_file(dir + "/teil.stl"), "solid");
  // The name is taken: both are kept, the new one numbered.
  saved = save_in_download_folder(dir, "teil.stl", "anders");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), "teil (2).stl");
  EXPECT_EQ(testing::read_file(dir + "/teil.stl"), "solid");
  EXPECT_EQ(testing::read_file(dir + "/teil (2).stl"), "anders");
  EXPECT_EQ(save_in_download_folder(dir, "teil.stl", "dritte").value(), "teil (3).stl");
  EXPECT_EQ(save_in_download_folder(dir, ".profile", "x").error(),
            "Ungueltiger Dateiname fuer den Download-Ordner: .profile");
  // A link under the name is not followed either: the file gets a number.
  std::filesystem::create_symlink(home / "anderswo", dir + "/verweis.stl");
  EXPECT_EQ(save_in_download_folder(dir, "verweis.stl", "x").value(), "verweis (2).stl");
  // exists() follows links, so this would turn true if the save had written through verweis.stl
  // and created its target.
  EXPECT_FALSE(std::filesystem::exists(home / "anderswo"));
  EXPECT_EQ(testing::read_file(dir + "/verweis (2).stl"), "x");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  // The five are teil.stl, its copies (2) and (3), the link verweis.stl and verweis (2).stl.
  EXPECT_EQ(entries, 5u) << "no temporary file stays";
}

// Numbered as file managers and browsers do, within 255 bytes, never
// cutting a character.
TEST(DownloadFolder, NumberedNames) {
  const std::string umlauts = [] {
    std::string s;
    for (int i = 0; i < 127; ++i) s += "\xC3\xBC";  // 254 bytes of "ü"
    return s;
  }();
  // Number 1 leaves the name as it is. From 2 on the number goes before the last dot, and if the
  // result would pass 255 bytes the stem is shortened, not the extension: 255 less 4 for " (2)"
  // and 4 for ".stl" leaves 247. With umlauts 251 bytes would fit, but that splits a two-byte
  // character, so 250 stay.
  const struct {
    std::string name;
    unsigned n;
    std::string want;
  } rows[] = {
      {"teil.stl", 1, "teil.stl"},
      {"teil.stl", 2, "teil (2).stl"},
      {"teil.stl", 10, "teil (10).stl"},
      {"lumo3d", 2, "lumo3d (2)"},
      {"modell.v2.3mf", 3, "modell.v2 (3).3mf"},
      {"a.", 2, "a (2)."},
      {std::string(251, 'x') + ".stl", 2, std::string(247, 'x') + " (2).stl"},
      {umlauts, 2, umlauts.substr(0, 250) + " (2)"},  // 250: a whole character
  };
  for (const auto& row : rows) {
    EXPECT_EQ(numbered_name(row.name, row.n), row.want) << row.name << " " << row.n;
    EXPECT_LE(numbered_name(row.name, row.n).size(), 255u);
  }

  // The first free one, for WebKit's own downloads.
  testing::TempDir dir;
  EXPECT_EQ(free_name_in(dir.path(), "x.txt"), "x.txt");
  testing::write_file(dir / "x.txt", "1");
  std::filesystem::create_symlink(dir / "fehlt", dir / "x (2).txt");  // taken, though dangling
  EXPECT_EQ(free_name_in(dir.path(), "x.txt"), "x (3).txt");
}

// What a crash during a save left behind goes at the next save; files that
// only look alike, and a save still under way, stay.
TEST(DownloadFolder, RemovesTemporaryFilesACrashLeft) {
  testing::TempDir home;
  const std::string dir = home.path();
  // The recognised pattern is a leading dot, the file name, six characters plus a counter, then
  // .tmp. The name .notizen.tmp lacks the middle part, so it stays even though it is just as old.
  const std::string stale = dir + "/.teil.stl.k3x9q20.tmp";
  const std::string fresh = dir + "/.teil.stl.k3x9q21.tmp";
  const std::string other = dir + "/.notizen.tmp";
  const std::string linked = dir + "/.link.stl.k3x9q22.tmp";
  for (const auto& p : {stale, fresh, other}) testing::write_file(p, "halb");
  std::filesystem::create_symlink(dir + "/ziel", linked);
  // An hour back puts the files before the start of this test process, while the fresh one,
  // written just now, is newer than it.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(stale, old);
  std::filesystem::last_write_time(other, old);
  EXPECT_EQ(remove_stale_save_temps(dir), 1u);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh)) << "newer than this process: may be a save under way";
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(std::filesystem::is_symlink(linked));

  testing::write_file(stale, "halb");
  std::filesystem::last_write_time(stale, old);
  // The cleanup is not called here: saving an unrelated file has to trigger it.
  ASSERT_TRUE(save_in_download_folder(dir, "neu.stl", "x").ok());
  EXPECT_FALSE(std::filesystem::exists(stale)) << "the next save clears it too";
}

}  // namespace
}  // namespace vexa3d
