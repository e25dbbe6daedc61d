/*
 * Checks the order in which set_app_fullscreen drives a window and what it does when a step fails.
 * A scripted WindowOps logs each call, keeps a flag for each of the two modes and can be told to
 * fail. The tests set its state, make one call, then compare the log, the flags or the returned
 * error.
 */
#include "lib/fullscreen.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexa3d {
namespace {

class ScriptedWindow : public WindowOps {
 public:
  Result<bool> is_native_fullscreen() override {
    log.push_back("query");
    if (query_fails) return Result<bool>::failure("keine Antwort");
    return Result<bool>::success(native);
  }
  std::optional<std::string> leave_native_fullscreen() override {
    // Logged before the error is looked at, so a failed attempt shows in the log too, while native
    // keeps its value.
    log.push_back("leave-native");
    if (leave_error) return leave_error;
    native = false;
    return std::nullopt;
  }
  std::optional<std::string> set_simple_fullscreen(bool enable) override {
    log.push_back(enable ? "simple-on" : "simple-off");
    if (simple_error) return simple_error;
    simple = enable;
    return std::nullopt;
  }

  bool native = false;
  bool simple = false;
  bool query_fails = false;
  std::optional<std::string> leave_error;
  std::optional<std::string> simple_error;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST(SetAppFullscreen, OffLeavesNativeFirstThenSimple) {
  ScriptedWindow w;
  w.native = true;
  w.simple = true;
  EXPECT_TRUE(set_app_fullscreen(w, false).ok());
  EXPECT_EQ(w.log, (Log{"query", "leave-native", "simple-off"}));
  EXPECT_FALSE(w.native);
  EXPECT_FALSE(w.simple);
}

// Turning on makes no query at all, so native full screen stays as it was and both flags end up
// true.
TEST(SetAppFullscreen, OnNeverTouchesNative) {
  ScriptedWindow w;
  w.native = true;
  EXPECT_TRUE(set_app_fullscreen(w, true).ok());
  EXPECT_EQ(w.log, (Log{"simple-on"}));
  EXPECT_TRUE(w.native);
  EXPECT_TRUE(w.simple);
}

TEST(SetAppFullscreen, FailuresStopOrPassThrough) {
  {
    ScriptedWindow w;  // neither mode: only simple full screen is set off
    EXPECT_TRUE(set_app_fullscreen(w, false).ok());
    EXPECT_EQ(w.log, (Log{"query", "simple-off"}));
  }
  {
    ScriptedWindow w;  // a failed query counts as not being in native full screen
    w.query_fails = true;
    EXPECT_TRUE(set_app_fullscreen(w, false).ok());
    EXPECT_EQ(w.log, (Log{"query", "simple-off"}));
  }
  {
    // The error from leaving native full screen ends the call: simple-off is absent from the log,
    // and the text comes back unchanged.
    ScriptedWindow w;
    w.native = true;
    w.leave_error = "Vollbild lässt sich nicht verlassen";
    const auto r = set_app_fullscreen(w, false);
    EXPECT_EQ(r.error(), "Vollbild lässt sich nicht verlassen");
    EXPECT_EQ(w.log, (Log{"query", "leave-native"}));
  }
  {
    ScriptedWindow w;  // no roll-back after native was left
    w.native = true;
    w.simple_error = "nein";
    const auto r = set_app_fullscreen(w, false);
    EXPECT_EQ(r.error(), "nein");
    EXPECT_FALSE(w.native);
  }
}

}  // namespace
}  // namespace vexa3d
