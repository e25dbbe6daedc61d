#include "update/update_check.h"

#include <system_error>
#include <thread>

namespace vexa3d {

UpdaterSettings build_updater_settings() {
  // The public key verifies packages once endpoints exist; no code reads it
  // while the list is empty.
  return UpdaterSettings{{}, ""};
}

Result<std::shared_ptr<Updater>> make_updater(const UpdaterSettings& settings) {
  using R = Result<std::shared_ptr<Updater>>;
  if (settings.endpoints.empty()) return R::failure("keine Update-Endpunkte eingetragen");
  return R::failure("dieser Build hat keinen Updater");
}

void run_update_check(const UpdaterFactory& factory, const UpdaterSettings& settings,
                      const std::function<void()>& sleep) {
  sleep();
  auto updater = factory(settings);
  if (!updater.ok()) return;
  auto offered = updater.value()->check();
  if (!offered.ok() || !offered.value()) return;
  // The update applies at the next start; nothing is shown now.
  (void)updater.value()->download_and_install();
}

void start_update_thread() {
  try {
    std::thread([] {
      run_update_check(make_updater, build_updater_settings(),
                       [] { std::this_thread::sleep_for(kUpdateDelay); });
    }).detach();
  } catch (const std::system_error&) {
    // No thread, no check: the app runs as before.
  }
}

}  // namespace vexa3d
