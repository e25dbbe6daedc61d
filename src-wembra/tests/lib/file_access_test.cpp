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
