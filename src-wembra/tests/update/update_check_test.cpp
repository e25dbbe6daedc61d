/*
 * Follows the update check by recording each step in a log and comparing the whole sequence. The
 * factory, the wait and the updater are passed in or faked, so order and omissions show up without
 * a network or a real delay.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>

namespace vexa3d {
namespace {

using Log = std::vector<std::string>;

class FakeUpdater : public Updater {
 public:
  FakeUpdater(Log& log, Result<bool> offer) : log_(log), offer_(std::move(offer)) {}
  Result<bool> check() override {
    log_.push_back("check");
    return offer_;
  }
  Result<Nothing> download_and_install() override {
    log_.push_back("install");
    return Result<Nothing>::success({});
  }

 private:
  // Held by reference so that the fake and the test's lambdas write into one sequence; the log
  // must outlive the updater.
  Log& log_;
  Result<bool> offer_;
};

TEST(UpdateCheck, ThisBuildContactsNothing) {
  const auto settings = build_updater_settings();
  EXPECT_TRUE(settings.endpoints.empty());
  EXPECT_FALSE(make_updater(settings).ok());
  Log log;
  run_update_check(
      [&](const UpdaterSettings& s) {
        log.push_back("make");
        return make_updater(s);
      },
      settings, [&] { log.push_back("sleep"); });
  // The wait comes before the factory call, and a failed factory ends the run with nothing further
  // logged.
  EXPECT_EQ(log, (Log{"sleep", "make"}));
}

TEST(UpdateCheck, ChecksThenInstallsOnlyAnOfferedUpdate) {
  const struct {
    Result<bool> offer;
    Log expected;
  } rows[] = {
      {Result<bool>::success(false), {"sleep", "check"}},
      {Result<bool>::success(true), {"sleep", "check", "install"}},
      {Result<bool>::failure("offline"), {"sleep", "check"}},
  };
  for (const auto& row : rows) {
    Log log;
    run_update_check(
        [&](const UpdaterSettings&) {
          return Result<std::shared_ptr<Updater>>::success(
              std::make_shared<FakeUpdater>(log, row.offer));
        },
        UpdaterSettings{{"https://updates.invalid"}, "key"}, [&] { log.push_back("sleep"); });
    EXPECT_EQ(log, row.expected);
  }
}

}  // namespace
}  // namespace vexa3d
