#include "lib/file_access.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace vexa3d {
namespace {

using testing::TempDir;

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
    EXPECT_EQ(!access.check_write(path).has_value(), allowed) << path;
    EXPECT_EQ(!access.check_read(path).has_value(), allowed) << path;
  }
}

TEST(FileAccess, GrantsAreExactFiles) {
  TempDir dir;
  FileAccess access(dir / "cache");
  testing::write_file(dir / "docs/a.lumo", "{}");
  access.grant_read(dir / "docs/a.lumo");
  EXPECT_FALSE(access.check_read(dir / "docs/./a.lumo"));
  EXPECT_TRUE(access.check_read(dir / "docs/b.lumo"));
  EXPECT_TRUE(access.check_write(dir / "docs/a.lumo"));
  access.grant_write(dir / "docs/out.stl");  // a save target need not exist yet
  EXPECT_FALSE(access.check_write(dir / "docs/out.stl"));
  EXPECT_FALSE(access.check_read(dir / "docs/out.stl"));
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

  auto opened = access.open_write(cache + "/dangling.tmp", true);
  EXPECT_EQ(opened.fd, -1);
  EXPECT_TRUE(opened.refused.has_value());
  EXPECT_FALSE(std::filesystem::exists(outside)) << "nothing may be created through the link";
  EXPECT_TRUE(access.open_read(cache + "/dangling.tmp").refused.has_value());

  // Removing the dangling link removes the link, never its target.
  testing::write_file(outside, "bleibt");
  std::filesystem::remove(cache + "/dangling.tmp");
  std::filesystem::create_symlink(dir / "gone.txt", cache + "/dangling.tmp");
  EXPECT_FALSE(access.remove(cache + "/dangling.tmp").refused.has_value());
  EXPECT_FALSE(std::filesystem::is_symlink(cache + "/dangling.tmp"));
  EXPECT_EQ(testing::read_file(outside), "bleibt");

  // A plain file in the cache opens, and truncation comes after the check.
  testing::write_file(cache + "/a.tmp", "alt");
  opened = access.open_write(cache + "/a.tmp", true);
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
