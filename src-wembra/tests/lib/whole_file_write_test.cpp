#include "lib/whole_file_write.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace vexa3d {
namespace {

using testing::TempDir;

std::size_t entries_in(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What a save onto each kind of target does, as an ordinary user: root may
// write everything, so these run again under setpriv as "nobody"
// (shell.as_user).
TEST(SaveAsUser, EachTargetHasItsOutcome) {
  if (testing::running_as_root()) GTEST_SKIP() << "permission cases run as a user in shell.as_user";
  struct Row {
    const char* what;
    std::function<void(const std::string& dir, const std::string& target)> make;
    std::string error;     // the text, "<path>" and "<dir>" filled in; empty: saved
    std::string content;   // what the target holds afterwards
    mode_t mode;           // its mode afterwards
    std::size_t entries;   // entries in the folder afterwards
    std::string name = "teil.lumo";  // the picked file's name
    std::string page_name = name;    // the name as the page gets and sends it
  };
  const std::string perm = "Permission denied (os error 13)";
  const Row rows[] = {
      {"read-only file",
       [](const std::string&, const std::string& t) { testing::write_file(t, "alt", 0444); },
       "Datei schreibgeschützt (<path>): nichts gespeichert, die Datei bleibt, wie sie war (" + perm + ")",
       "alt", 0444, 1},
      {"read-only folder",
       [](const std::string& d, const std::string& t) {
         testing::write_file(t, "alt", 0644);
         chmod(d.c_str(), 0555);
       },
       "Ordner nicht schreibbar (<dir>): " + perm + "; nichts gespeichert", "alt", 0644, 1},
      {"hard-linked file",
       [](const std::string& d, const std::string& t) {
         testing::write_file(t, "alt", 0640);
         ASSERT_EQ(link(t.c_str(), (d + "/zweiter-name.lumo").c_str()), 0);
       },
       "", "neu", 0640, 2},
      {"dangling link",
       [](const std::string& d, const std::string& t) {
         std::filesystem::create_symlink(d + "/fehlt.lumo", t);
       },
       "Datei nicht schreibbar (<path>): Verknüpfung ohne Ziel; nichts gespeichert", "", 0777, 1},
      {"write-only file",
       [](const std::string&, const std::string& t) { testing::write_file(t, "alt", 0200); },
       "", "", 0200, 1},
      {"new file", [](const std::string&, const std::string&) {}, "", "neu", 0644, 1},
      // The page knows the name only as text with U+FFFD; it saves onto the
      // picked bytes, not into the download folder.
      {"picked name that is not UTF-8",
       [](const std::string&, const std::string& t) { testing::write_file(t, "alt", 0644); }, "", "neu",
       0644, 1, "Entw\xFCrfe.lumo", "Entw\uFFFDrfe.lumo"},
  };
  umask(022);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string folder = dir / "entwuerfe";
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/" + row.name;
    row.make(folder, target);
    FileAccess access(dir / "cache");
    access.grant_write("main", target);

    const auto saved = write_whole_file(access, "main", folder + "/" + row.page_name, "neu");
    chmod(folder.c_str(), 0755);
    std::string want = row.error;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"<path>", target}, {"<dir>", folder}}) {
      if (const auto at = want.find(key); at != std::string::npos) want.replace(at, key.size(), value);
    }
    EXPECT_EQ(saved.ok() ? std::string() : saved.error(), want);
    if (mode_of(target) & 0400) EXPECT_EQ(testing::read_file(target), row.content);
    else if (row.mode == 0200) EXPECT_EQ(std::filesystem::file_size(target), 3u) << "written";
    EXPECT_EQ(mode_of(target), row.mode);
    EXPECT_EQ(entries_in(folder), row.entries) << "no temporary file stays";
    EXPECT_FALSE(std::filesystem::exists(folder + "/fehlt.lumo")) << "nothing made through a link";
  }
}

// A file of another owner that the user may write (a shared folder): the
// temporary file could not take its owner, so it is rewritten in place and
// stays root's. The file is made by shell.as_user before it drops root.
TEST(SaveAsUser, AFileOfAnotherOwnerIsRewrittenInPlace) {
  const char* foreign = std::getenv("VEXA3D_TEST_FOREIGN_FILE");
  if (testing::running_as_root() || !foreign) GTEST_SKIP() << "needs shell.as_user's file of root";
  struct stat before, after;
  ASSERT_EQ(stat(foreign, &before), 0);
  ASSERT_NE(before.st_uid, geteuid());
  FileAccess access("/nonexistent-cache");
  access.grant_write("main", foreign);
  const auto saved = write_whole_file(access, "main", foreign, "vom Benutzer");
  EXPECT_TRUE(saved.ok()) << saved.error();
  ASSERT_EQ(stat(foreign, &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(testing::read_file(foreign), "vom Benutzer");
}

// The texts name what failed, also where nothing is about permissions.
TEST(WholeFileWrite, TextsSayWhatFailed) {
  TempDir dir;
  FileAccess access(dir / "cache");
  const std::string outside = dir / "nicht-gewaehlt.lumo";
  EXPECT_EQ(write_whole_file(access, "main", outside, "x").error(),
            "Pfad nicht erlaubt (" + outside + "): weder in einem Dialog gewählt noch im Cache-Ordner der App");
  const std::string missing = dir / "fehlt/teil.lumo";
  access.grant_write("main", missing);
  EXPECT_EQ(write_whole_file(access, "main", missing, "x").error(),
            "Ordner nicht schreibbar (" + (dir / "fehlt") +
                "): No such file or directory (os error 2); nichts gespeichert");
  const std::string folder = dir / "ordner.lumo";
  std::filesystem::create_directories(folder);
  access.grant_write("main", folder);
  EXPECT_EQ(write_whole_file(access, "main", folder, "x").error(),
            "Datei nicht schreibbar (" + folder + "): keine normale Datei");
}

}  // namespace
}  // namespace vexa3d
