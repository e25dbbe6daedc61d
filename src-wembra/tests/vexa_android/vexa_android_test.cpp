/*
 * Sends the Android commands through the real dispatcher on a desktop build and checks the
 * replies. The fixture supplies a host without windows, a temporary directory and a tool runner
 * that always fails, so the answers come from the command handlers without a device or plugin.
 */
#include "vexa_android/vexa_android.h"

#include <gtest/gtest.h>

#include "lib/command_table.h"
#include "support/call_sync.h"
#include "support/temp_dir.h"

namespace vexa3d {
namespace {

using testing::call_sync;

class NoWindows : public ShellHost {
 public:
  WindowOps* window_ops(const std::string&) override { return nullptr; }
  std::optional<nlohmann::json> take_opened_file(const std::string&) override {
    return std::nullopt;
  }
};

class MobileBridgeTest : public ::testing::Test {
 protected:
  MobileBridgeTest()
      : files(dir.path()),
        dispatcher(ShellServices{host, pool, files, android,
                                 [](const std::string&, const std::string&) {
                                   return Result<std::string>::failure("no tool here");
                                 }}) {}
  // Members are built in this order and destroyed in reverse. The directory must precede the file
  // access made from its path, and the dispatcher comes last because it is set up with the host,
  // pool, files and bridge above it.
  testing::TempDir dir;
  NoWindows host;
  BlockingPool pool;
  FileAccess files;
  VexaAndroid android;
  Dispatcher dispatcher;
};

TEST_F(MobileBridgeTest, DesktopAnswersAreFixed) {
  // Missing, empty and unexpected arguments must all give the same answer, and so must the main
  // and document window labels.
  for (const char* args : {"", "{}", R"({"pending":true,"x":1})"}) {
    for (const char* label : {"main", "doc-0"}) {
      const auto take = call_sync(dispatcher, "vexa_android_take_opened_file", args, label);
      ASSERT_TRUE(take.reply.ok);
      EXPECT_TRUE(take.reply.value.is_null());
    }
    const auto bg = call_sync(dispatcher, "android_app_to_background", args);
    ASSERT_TRUE(bg.reply.ok);
    EXPECT_TRUE(bg.reply.value.is_null());
    const auto split = call_sync(dispatcher, "android_toggle_split_screen", args);
    ASSERT_TRUE(split.reply.ok);
    EXPECT_EQ(split.reply.value, false);
  }
  EXPECT_FALSE(android.plugin_handle().has_value());
}

TEST_F(MobileBridgeTest, CopyIsRefusedAndTouchesNothing) {
  testing::write_file(dir / "src.tmp", "inhalt");
  const nlohmann::json args = {{"src", dir / "src.tmp"}, {"dest", dir / "dest.stl"}};
  // Repeating the call shows that a refusal leaves no state behind that changes a later reply.
  for (int i = 0; i < 10; ++i) {
    const auto out = call_sync(dispatcher, "android_copy_file_to_uri", args.dump());
    EXPECT_FALSE(out.reply.ok);
    EXPECT_EQ(out.reply.error, "VexaAndroidPlugin nicht registriert");
  }
  EXPECT_EQ(testing::read_file(dir / "src.tmp"), "inhalt");
  EXPECT_FALSE(std::filesystem::exists(dir / "dest.stl"));
  // The plugin's own command name is not routed at all: handled stays false, unlike the command
  // above, which is handled and answers with an error.
  EXPECT_FALSE(call_sync(dispatcher, "plugin:vexaandroid|copy", args.dump()).handled);
  EXPECT_FALSE(android.plugin_handle().has_value());
}

}  // namespace
}  // namespace vexa3d
