#include "setup/setup_hook.h"

#include <stdexcept>

#include "text/path_text.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace vexa3d {

std::optional<std::string> first_lumo_arg(const std::vector<std::string>& argv) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (has_lumo_extension(argv[i])) return argv[i];
  }
  return std::nullopt;
}

bool is_store_install(const std::optional<std::string>& exe_path) {
  if (!exe_path) return false;
  // ASCII lower-casing finds the same matches as full Unicode lower-casing
  // here: no other character lower-cases to one of the letters of
  // "windowsapps" alone (U+0130 becomes "i" plus a combining dot).
  const std::string text = ascii_lower(utf8_lossy(*exe_path));
  return text.find("windowsapps") != std::string::npos;
}

void run_setup(SetupSteps& steps, const std::optional<std::string>& exe_path,
               const std::vector<std::string>& argv) {
  if (!is_store_install(exe_path)) steps.start_update_thread();
  if (auto doc = first_lumo_arg(argv)) steps.open_file_in_app(*doc);
  if (!steps.main_exists()) throw std::logic_error("main window not found");
  steps.set_main_seen();
  steps.install_main_strip();
}

}  // namespace vexa3d
