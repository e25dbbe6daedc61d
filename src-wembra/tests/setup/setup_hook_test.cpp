/*
 * Checks what happens at program start: which argument is taken as the document, whether the path
 * of the executable marks a store install, and in which order run_setup does its work. The last is
 * observed through a SetupSteps that writes each action to a log instead of performing it.
 */
#include "setup/setup_hook.h"

#include <gtest/gtest.h>

namespace vexa3d {
namespace {

using Args = std::vector<std::string>;

// The first match wins, the ending is compared without regard to case, and the argument comes back
// byte for byte, even if it is not UTF-8. A bare ".lumo" has no name before the ending and does
// not count.
TEST(SetupHook, FirstLumoArgument) {
  const struct {
    Args argv;
    std::optional<std::string> doc;
  } rows[] = {
      {{"vexa3d", "a.LUMO", "b.lumo"}, "a.LUMO"},
      {{"vexa3d", "notes.txt", "./design.lumo"}, "./design.lumo"},
      {{"vexa3d", ".lumo"}, std::nullopt},
      {{"vexa3d", "lumo"}, std::nullopt},
      {{"vexa3d"}, std::nullopt},
      {{"x.lumo"}, std::nullopt},  // argv[0] is never a document
      {{"vexa3d", "\xFF\xFE.lumo"}, "\xFF\xFE.lumo"},
  };
  for (const auto& row : rows) EXPECT_EQ(first_lumo_arg(row.argv), row.doc);
}

TEST(SetupHook, StoreInstall) {
  EXPECT_TRUE(is_store_install("C:/Program Files/WindowsApps/vexa3d.exe"));
  EXPECT_TRUE(is_store_install("/opt/WINDOWSAPPS/vexa3d"));
  EXPECT_FALSE(is_store_install("/usr/local/lib/vexa3d/vexa3d"));
  EXPECT_FALSE(is_store_install(std::nullopt));
  EXPECT_FALSE(is_store_install("/opt/windows apps/\xFF"));
}

// main_exists() leaves no log entry; has_main sets its answer before the run.
class RecordingSteps : public SetupSteps {
 public:
  void start_update_thread() override { log.push_back("update"); }
  void open_file_in_app(const std::string& path) override { log.push_back("open " + path); }
  bool main_exists() override { return has_main; }
  void set_main_seen() override { log.push_back("main_seen"); }
  void install_main_strip() override { log.push_back("strip"); }
  std::vector<std::string> log;
  bool has_main = true;
};

TEST(SetupHook, RunsItsStepsInOrder) {
  RecordingSteps steps;
  run_setup(steps, "/usr/bin/vexa3d", {"vexa3d", "notes.txt", "a.lumo", "b.lumo"});
  // The document is handed over before main counts as seen; the strip is last.
  EXPECT_EQ(steps.log, (Args{"update", "open a.lumo", "main_seen", "strip"}));

  // A store install skips the update thread, and without a document nothing is opened.
  RecordingSteps store;
  run_setup(store, "/x/WindowsApps/vexa3d", {"vexa3d"});
  EXPECT_EQ(store.log, (Args{"main_seen", "strip"}));

  RecordingSteps no_main;
  no_main.has_main = false;
  EXPECT_THROW(run_setup(no_main, std::nullopt, {"vexa3d"}), std::logic_error);
}

}  // namespace
}  // namespace vexa3d
