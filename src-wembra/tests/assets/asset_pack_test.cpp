// The build-time generator, run on a small page folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace vexa3d {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs the generator through the shell with `out` as the stem of both output files, and returns
// what it printed on either stream. The paths stand in single quotes, so they must not contain one
// themselves.
std::string run_pack(const std::string& page, const std::string& out) {
  const std::string cmd = std::string("'") + VEXA3D_TEST_ASSET_PACK + "' '" + page + "' '" + out +
                          ".cpp' '" + out + ".bin' 2>&1";
  std::string text;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[512];
  while (fgets(buf, sizeof buf, p)) text += buf;
  // A failed exit marks the test as failed but does not stop it; the text still goes back to the
  // caller.
  EXPECT_EQ(pclose(p), 0) << text;
  return text;
}

TEST(AssetPack, KeysEveryFileButAppleDoubleOnes) {
  TempDir page;
  TempDir out;
  write_file(page / "index.html", "<!doctype html>");
  write_file(page / "addons/LANG_switch/de-de/basis.json", "{}");
  write_file(page / "addons/same.js", "x = 1;");
  write_file(page / "addons/copy.js", "x = 1;");  // identical content: one stream
  write_file(page / ".hidden", "h");
  // One such file lies at the root and one in a folder, so the filter has to work at both depths.
  write_file(page / "._index.html", std::string(4096, 'm'));
  write_file(page / "addons/._same.js", std::string(4096, 'm'));
  const std::string log = run_pack(page.path(), out / "t");
  // Five files remain, the hidden one included; same.js and copy.js share a stream, which leaves
  // four.
  EXPECT_NE(log.find("5 entries, 4 streams"), std::string::npos) << log;
  const std::string cpp = read_file(out / "t.cpp");
  for (const char* key : {"\"/index.html\"", "\"/addons/LANG_switch/de-de/basis.json\"",
                          "\"/addons/same.js\"", "\"/addons/copy.js\"", "\"/.hidden\""}) {
    EXPECT_NE(cpp.find(key), std::string::npos) << key;
  }
  EXPECT_EQ(cpp.find("._"), std::string::npos);
}

// A pack of an unchanged page writes nothing, so nothing is recompiled.
TEST(AssetPack, UnchangedPageLeavesTheOutputsUntouched) {
  TempDir page;
  TempDir out;
  write_file(page / "index.html", "<!doctype html>");
  run_pack(page.path(), out / "t");
  // Stamps both outputs far in the past, so a rewrite shows even when the clock ticks coarsely.
  const timespec old[2] = {{946684800, 0}, {946684800, 0}};
  for (const char* ext : {".cpp", ".bin"}) utimensat(AT_FDCWD, (out / ("t" + std::string(ext))).c_str(), old, 0);
  const auto mtime = [&](const char* ext) {
    // Zeroed first, so a failed stat gives time 0 and the equality checks below fail.
    struct stat st {};
    stat((out / ("t" + std::string(ext))).c_str(), &st);
    return st.st_mtime;
  };
  // The log line alone would not prove that nothing was written, so the file times are checked as
  // well.
  EXPECT_NE(run_pack(page.path(), out / "t").find("(unchanged)"), std::string::npos);
  EXPECT_EQ(mtime(".cpp"), 946684800);
  EXPECT_EQ(mtime(".bin"), 946684800);
  write_file(page / "index.html", "<!doctype html><p>neu");
  EXPECT_EQ(run_pack(page.path(), out / "t").find("(unchanged)"), std::string::npos);
  // The old stamp must be gone once the content differs; otherwise the skip would hold back real
  // changes.
  EXPECT_NE(mtime(".bin"), 946684800);
}

TEST(AssetPack, MissingPageGivesAnEmptyTable) {
  TempDir out;
  // The folder is never created, yet run_pack still expects exit status 0.
  const std::string log = run_pack(out / "no-page", out / "t");
  EXPECT_NE(log.find("0 entries"), std::string::npos) << log;
  EXPECT_TRUE(read_file(out / "t.bin").empty());
}

}  // namespace
}  // namespace vexa3d
