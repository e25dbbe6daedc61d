#include "lib/file_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace vexa3d {
namespace {

using testing::TempDir;

// Whether the access lets a read or write of `path` through (a missing file is
// still let through: only a refusal counts).
bool may_read(const FileAccess& access, const std::string& window, const std::string& path) {
  const auto opened = access.open_read(window, path);
  if (opened.fd >= 0) close(opened.fd);
  return !opened.refused;
}
bool may_write(const FileAccess& access, const std::string& window, const std::string& path) {
  const auto opened = access.open_write(window, path, false);
  if (opened.fd >= 0) close(opened.fd);
  return !opened.refused;
}

TEST(FileAccess, ResolvesLinksAndDotsBeforeChecking) {
  TempDir dir;
  const std::string cache = dir / "cache";
  std::filesystem::create_directories(cache);
  const FileAccess access(cache);
  const std::pair<std::string, bool> cases[] = {
      {cache + "/a.tmp", true},
      {cache + "/neu/ordner/a.tmp", true},  // not there yet: normalised by text
      {cache + "/../secret", false},
      {cache + "/x/../../secret", false},
      {cache + "/./b.tmp", true},
      {cache, false},  // the folder itself is no file in it
      {cache + "-other/a.tmp", false},
      {dir / "a.tmp", false},
      {"", false},
      {"relative.tmp", false},
  };
  for (const auto& [path, allowed] : cases) {
    EXPECT_EQ(may_write(access, "main", path), allowed) << path;
    EXPECT_EQ(may_read(access, "main", path), allowed) << path;
  }
}

TEST(FileAccess, GrantsAreExactFiles) {
  TempDir dir;
  FileAccess access(dir / "cache");
  testing::write_file(dir / "docs/a.lumo", "{}");
  access.grant_read("main", dir / "docs/a.lumo");
  EXPECT_TRUE(may_read(access, "main", dir / "docs/./a.lumo"));
  EXPECT_FALSE(may_read(access, "main", dir / "docs/b.lumo"));
  EXPECT_FALSE(may_write(access, "main", dir / "docs/a.lumo"));
  access.grant_write("main", dir / "docs/out.stl");  // a save target need not exist yet
  EXPECT_TRUE(may_write(access, "main", dir / "docs/out.stl"));
  EXPECT_FALSE(may_read(access, "main", dir / "docs/out.stl")) << "a save target is not readable";
}

// A path no system call would take is refused before it is resolved, which
// would cost one lookup per prefix; the text names the length, not the path.
TEST(FileAccess, RefusesPathsLongerThanTheSystemTakes) {
  TempDir dir;
  FileAccess access(dir / "cache");
  std::string deep;
  for (int i = 0; i < 40000; ++i) deep += "/a";
  EXPECT_EQ(resolve_path(deep), "");
  access.grant_read("main", deep);
  const auto opened = access.open_read("main", deep);
  ASSERT_TRUE(opened.refused.has_value());
  EXPECT_EQ(*opened.refused, "Pfad zu lang: 80000 Bytes, höchstens " + std::to_string(PATH_MAX - 1));
  // Just below the bound the path is resolved as usual.
  std::string below = dir.path();
  while (below.size() + 2 < PATH_MAX) below += "/a";
  EXPECT_NE(resolve_path(below), "");
}

// The page gets a picked name that is not UTF-8 as text with U+FFFD; that
// text opens the picked file by its bytes, and nothing else.
TEST(FileAccess, PickedNameThatIsNotUtf8OpensByItsBytes) {
  TempDir dir;
  FileAccess access(dir / "cache");
  const std::string picked = dir / "Entw\xFCrfe.stl";
  testing::write_file(picked, "solid");
  const std::string text = dir / "Entw\uFFFDrfe.stl";
  EXPECT_TRUE(access.open_read("main", text).refused.has_value()) << "not picked yet";
  access.grant_read("main", picked);
  const auto opened = access.open_read("main", text);
  ASSERT_GE(opened.fd, 0);
  char buf[8] = {};
  EXPECT_EQ(read(opened.fd, buf, sizeof buf), 5);
  close(opened.fd);
  EXPECT_TRUE(access.open_read("other", text).refused.has_value()) << "grants stay with their window";

  // A save target picked with such a name is replaced by that text too.
  const std::string target = dir / "Entw\xFCrfe-neu.stl";
  const std::string target_text = dir / "Entw\uFFFDrfe-neu.stl";
  EXPECT_TRUE(access.replace("main", target_text, "x").refused.has_value()) << "not picked yet";
  access.grant_write("main", target);
  const auto replaced = access.replace("main", target_text, "gespeichert");
  EXPECT_FALSE(replaced.refused.has_value());
  EXPECT_TRUE(replaced.replaced && !replaced.error) << replaced.error;
  EXPECT_EQ(testing::read_file(target), "gespeichert");
  EXPECT_FALSE(std::filesystem::exists(target_text)) << "nothing made under the text";
  EXPECT_TRUE(access.replace("other", target_text, "x").refused.has_value());
}

TEST(FileAccess, GrantsBelongToTheirWindow) {
  TempDir dir;
  FileAccess access(dir / "cache");
  const std::string picked = dir / "a.lumo";
  const std::string target = dir / "out.stl";
  testing::write_file(picked, "{}");
  access.grant_read("main", picked);
  access.grant_write("main", target);
  EXPECT_TRUE(may_read(access, "main", picked));
  EXPECT_FALSE(may_read(access, "doc-0", picked)) << "another window never picked it";
  EXPECT_FALSE(may_write(access, "doc-0", target));
  EXPECT_TRUE(access.replace("doc-0", target, "x").refused.has_value());

  access.drop_window("main");  // the window closed
  EXPECT_FALSE(may_read(access, "main", picked));
  EXPECT_FALSE(may_write(access, "main", target));
  // The cache folder stays open to every window.
  EXPECT_TRUE(may_write(access, "doc-0", dir / "cache/x.tmp"));
}

TEST(FileAccess, OnlyCacheFilesAreRemoved) {
  TempDir dir;
  FileAccess access(dir / "cache");
  const std::string target = dir / "out.stl";
  testing::write_file(target, "gespeichert");
  testing::write_file(dir / "cache/x.tmp", "temp");
  access.grant_write("main", target);
  EXPECT_TRUE(access.remove(target).refused.has_value()) << "a save target is not removable";
  EXPECT_EQ(testing::read_file(target), "gespeichert");
  EXPECT_FALSE(access.remove(dir / "cache/x.tmp").refused.has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "cache/x.tmp"));
}

// A folder that is not there: nothing to remove is no error, while a save
// into it fails with the open's error and is no refusal.
TEST(FileAccess, AMissingFolderIsNothingToRemoveAndAFailedSave) {
  TempDir dir;
  const std::string cache = dir / "cache";
  std::filesystem::create_directories(cache);
  FileAccess access(cache);
  const auto removed = access.remove(cache + "/gone/x.tmp");
  EXPECT_FALSE(removed.refused.has_value());
  EXPECT_EQ(removed.error, 0);

  const std::string target = dir / "gone/out.stl";
  access.grant_write("main", target);
  const auto replaced = access.replace("main", target, "neu");
  EXPECT_FALSE(replaced.refused.has_value());
  EXPECT_EQ(replaced.error, ENOENT);
}

// The whole file is replaced or nothing changes: what is written goes to a
// temporary file beside the target first.
TEST(FileAccess, ReplaceKeepsTheOldFileOnFailure) {
  TempDir dir;
  FileAccess access(dir / "cache");
  const std::string target = dir / "teil.lumo";
  testing::write_file(target, "alt");
  chmod(target.c_str(), 0640);
  access.grant_write("main", target);

  auto r = access.replace("main", target, "neu und laenger");
  EXPECT_FALSE(r.refused || r.error || r.not_regular);
  EXPECT_EQ(testing::read_file(target), "neu und laenger");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the old mode carries over";

  // A new file gets the usual mode; no temporary file stays behind.
  const std::string fresh = dir / "neu.stl";
  access.grant_write("main", fresh);
  EXPECT_FALSE(access.replace("main", fresh, "solid").error);
  EXPECT_EQ(testing::read_file(fresh), "solid");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);

  // A link in the target's place is never followed: one that dangles is
  // named as such, one swapped in after the pick is refused. A FIFO is
  // refused at once.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link.stl");
  access.grant_write("main", dir / "link.stl");
  EXPECT_TRUE(access.replace("main", dir / "link.stl", "x").dangling);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  const std::string swapped = dir / "getauscht.stl";
  testing::write_file(swapped, "gewaehlt");
  access.grant_write("main", swapped);
  std::filesystem::remove(swapped);
  testing::write_file(dir / "anderes.stl", "fremd");  // never picked
  std::filesystem::create_symlink(dir / "anderes.stl", swapped);
  EXPECT_TRUE(access.replace("main", swapped, "x").refused.has_value());
  EXPECT_EQ(testing::read_file(dir / "anderes.stl"), "fremd");
  const std::string fifo = dir / "pipe.stl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  access.grant_write("main", fifo);
  EXPECT_TRUE(access.replace("main", fifo, "x").not_regular);
}

// A file with more names stays one file, and a link the user picked stays a
// link: both are written where they point, the rest left alone.
TEST(FileAccess, ReplaceKeepsHardLinksAndPickedLinks) {
  TempDir dir;
  FileAccess access(dir / "cache");
  const std::string target = dir / "teil.lumo";
  const std::string other = dir / "kopie.lumo";
  testing::write_file(target, "alt und lang", 0604);
  ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
  struct stat before, after;
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  access.grant_write("main", target);
  auto r = access.replace("main", target, "neu");
  EXPECT_TRUE(r.replaced && !r.error) << r.error;
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten in place";
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(testing::read_file(other), "neu") << "the other name shows the save";

  // Picked through a link: the grant and the save go to where it points.
  const std::string link_path = dir / "verweis.lumo";
  std::filesystem::create_symlink(other, link_path);
  access.grant_write("main", link_path);
  r = access.replace("main", link_path, "ueber den Verweis");
  EXPECT_TRUE(r.replaced && !r.error) << r.error;
  EXPECT_TRUE(std::filesystem::is_symlink(link_path));
  EXPECT_EQ(testing::read_file(target), "ueber den Verweis");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 3u) << "no temporary file stays";
}

TEST(FileAccess, SaveTempNamesAreRecognised) {
  const std::string made = save_temp_name("teil.v2.lumo");
  EXPECT_TRUE(is_save_temp_name(made)) << made;
  EXPECT_NE(made, save_temp_name("teil.v2.lumo"));
  const std::pair<std::string, bool> rows[] = {
      {".teil.lumo.a1b2c30.tmp", true},
      {".teil.a1b2c312.tmp", true},
      {"teil.lumo.a1b2c30.tmp", false},   // not hidden
      {".teil.lumo.a1b2c3.tmp", false},   // no counter
      {".teil.lumo.A1B2C30.tmp", false},  // not our alphabet
      {".teil.lumo.a1b2c30x.tmp", false},
      {"..a1b2c30.tmp", false},           // no name
      {".notizen.tmp", false},
      {".teil.lumo.a1b2c30.tmp~", false},
  };
  for (const auto& [name, want] : rows) EXPECT_EQ(is_save_temp_name(name), want) << name;
}

// A full disk: the old design survives a save that does not fit.
TEST(FileAccess, ReplaceOnAFullDiskKeepsTheOldFile) {
  if (!testing::running_as_root()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    GTEST_SKIP() << "tmpfs not mountable here: " << std::strerror(errno);
  }
  struct Unmount {
    const std::string& path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{dir.path()};
  FileAccess access(dir / "cache");
  const std::string target = dir / "entwurf.lumo";
  const std::string old(1027, 'a');
  testing::write_file(target, old);
  access.grant_write("main", target);

  const auto r = access.replace("main", target, std::string(128 << 10, 'b'));
  EXPECT_EQ(r.error, ENOSPC);
  EXPECT_EQ(testing::read_file(target), old);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "the temporary file is removed";
  // What fits still replaces it.
  EXPECT_EQ(access.replace("main", target, "klein").error, 0);
  EXPECT_EQ(testing::read_file(target), "klein");
  // A file with a second name is rewritten in place; its room is reserved
  // first, so a save that does not fit changes nothing there either.
  ASSERT_EQ(link(target.c_str(), (dir / "zweiter-name.lumo").c_str()), 0);
  const auto in_place = access.replace("main", target, std::string(128 << 10, 'c'));
  EXPECT_EQ(in_place.error, ENOSPC);
  EXPECT_FALSE(in_place.in_place) << "failed before any old byte changed";
  EXPECT_EQ(testing::read_file(dir / "zweiter-name.lumo"), "klein");
}

// Opening a FIFO for writing would wait for a reader forever.
TEST(FileAccess, WritesNoFifoWithoutBlocking) {
  TempDir dir;
  const std::string cache = dir / "cache";
  std::filesystem::create_directories(cache);
  FileAccess access(cache);
  const std::string fifo = cache + "/pipe.tmp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  auto opened = access.open_write("main", fifo, true);
  EXPECT_EQ(opened.fd, -1);
  EXPECT_TRUE(opened.not_regular) << "no reader";
  // With a reader the open would succeed: still no regular file.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  opened = access.open_write("main", fifo, true);
  EXPECT_EQ(opened.fd, -1);
  EXPECT_TRUE(opened.not_regular) << "a reader is there";
  close(reader);
}

// What is opened is checked, not only the path before it: a link that
// dangles at check time would otherwise be followed by the create.
TEST(FileAccess, OpensNoLinkThatLeadsOutside) {
  TempDir dir;
  const std::string cache = dir / "cache";
  std::filesystem::create_directories(cache);
  const FileAccess access(cache);
  const std::string outside = dir / "outside.txt";
  std::filesystem::create_symlink(outside, cache + "/dangling.tmp");

  auto opened = access.open_write("main", cache + "/dangling.tmp", true);
  EXPECT_EQ(opened.fd, -1);
  EXPECT_TRUE(opened.refused.has_value());
  EXPECT_FALSE(std::filesystem::exists(outside)) << "nothing may be created through the link";
  EXPECT_TRUE(access.open_read("main", cache + "/dangling.tmp").refused.has_value());

  // Removing the dangling link removes the link, never its target.
  testing::write_file(outside, "bleibt");
  std::filesystem::remove(cache + "/dangling.tmp");
  std::filesystem::create_symlink(dir / "gone.txt", cache + "/dangling.tmp");
  EXPECT_FALSE(access.remove(cache + "/dangling.tmp").refused.has_value());
  EXPECT_FALSE(std::filesystem::is_symlink(cache + "/dangling.tmp"));
  EXPECT_EQ(testing::read_file(outside), "bleibt");

  // A plain file in the cache opens, and truncation comes after the check.
  testing::write_file(cache + "/a.tmp", "alt");
  opened = access.open_write("main", cache + "/a.tmp", true);
  ASSERT_GE(opened.fd, 0);
  close(opened.fd);
  EXPECT_EQ(testing::read_file(cache + "/a.tmp"), "");
}

TEST(FileAccess, DefaultCacheFolderFollowsXdg) {
  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CACHE_HOME", "/tmp/xdg-cache", 1);
  EXPECT_EQ(default_cache_dir(), "/tmp/xdg-cache/de.lumo3d.brivo");
  if (old) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace vexa3d

namespace vexa3d {
namespace {

// Two windows with one file: a save onto it that finds it other than the
// window last saw it leaves it alone until the user agrees.
TEST(FileAccess, SaveOntoAFileChangedElsewhereWaitsForConsent) {
  struct Row {
    const char* what;
    // Changes the file (or not) after both windows have read it.
    std::function<void(const FileAccess&, const std::string& path)> change;
    bool asks;
    std::string before_consent;  // the content when main's first save returns
  };
  const Row rows[] = {
      {"unchanged", [](const FileAccess&, const std::string&) {}, false, "von main"},
      {"saved by the other window (rename)",
       [](const FileAccess& a, const std::string& p) {
         ASSERT_TRUE(a.replace("doc-0", p, "von doc-0").replaced);
       },
       true, "von doc-0"},
      {"rewritten in place, same inode",
       [](const FileAccess&, const std::string& p) {
         std::ofstream(p, std::ios::binary | std::ios::app) << " und mehr";
       },
       true, "alt und mehr"},
      {"only its time of change moved",
       [](const FileAccess&, const std::string& p) {
         struct stat st;
         ASSERT_EQ(stat(p.c_str(), &st), 0);
         timespec times[2] = {st.st_atim, st.st_mtim};
         times[1].tv_sec += 7;
         ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       },
       true, "alt"},
      {"removed since", [](const FileAccess&, const std::string& p) { unlink(p.c_str()); }, false,
       "von main"},
  };
  for (const auto& row : rows) {
    TempDir dir;
    FileAccess access(dir / "cache");
    const std::string path = dir / "gemeinsam.lumo";
    testing::write_file(path, "alt");
    for (const char* w : {"main", "doc-0"}) {
      access.grant_read(w, path);
      access.grant_write(w, path);
      const auto opened = access.open_read(w, path);
      ASSERT_GE(opened.fd, 0) << row.what;
      access.remember_version(w, path, *version_of_fd(opened.fd));
      close(opened.fd);
    }
    row.change(access, path);
    const auto first = access.replace("main", path, "von main");
    EXPECT_EQ(first.changed, row.asks) << row.what;
    EXPECT_EQ(first.replaced, !row.asks) << row.what;
    EXPECT_EQ(testing::read_file(path), row.before_consent) << row.what;
    if (row.asks) {
      EXPECT_TRUE(access.replace("main", path, "von main", true).replaced) << row.what;
      EXPECT_EQ(testing::read_file(path), "von main") << row.what;
    }
    // Its own save is what main has seen now: the next one goes through.
    EXPECT_TRUE(access.replace("main", path, "wieder main").replaced) << row.what;
    EXPECT_FALSE(access.replace("doc-0", path, "doc-0 spaet").replaced) << row.what;
    // A window that never saw the file asks nothing; a closed one forgets.
    access.grant_write("doc-1", path);
    EXPECT_TRUE(access.replace("doc-1", path, "von doc-1").replaced) << row.what;
    access.drop_window("doc-0");
    access.grant_write("doc-0", path);
    EXPECT_TRUE(access.replace("doc-0", path, "neu doc-0").replaced) << row.what;
  }
}

}  // namespace
}  // namespace vexa3d
