// The self-update check: once per process, a few seconds after start, on a
// detached thread. This build lists no endpoints, so the updater cannot be
// made and nothing is contacted.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/result.h"

namespace vexa3d {

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

// The settings of this build: no endpoints.
UpdaterSettings build_updater_settings();

class Updater {
 public:
  virtual ~Updater() = default;
  // True when a newer version is offered.
  virtual Result<bool> check() = 0;
  virtual Result<Nothing> download_and_install() = 0;
};

using UpdaterFactory = std::function<Result<std::shared_ptr<Updater>>(const UpdaterSettings&)>;

// Fails for an empty endpoint list; this build has no updater otherwise.
Result<std::shared_ptr<Updater>> make_updater(const UpdaterSettings& settings);

// Sleep, then obtain, check, download and install; every failure ends it
// silently.
void run_update_check(const UpdaterFactory& factory, const UpdaterSettings& settings,
                      const std::function<void()>& sleep);

inline constexpr std::chrono::seconds kUpdateDelay{3};

// run_update_check with the real factory, on a detached thread.
void start_update_thread();

}  // namespace vexa3d
