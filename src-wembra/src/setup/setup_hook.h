// The set-up hook: what runs once when the main window exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vexa3d {

// The first argument after argv[0] that names a .lumo document.
std::optional<std::string> first_lumo_arg(const std::vector<std::string>& argv);

// True when the executable's path, lower-cased, contains "windowsapps" (a
// store install, which updates itself elsewhere). An unknown path is not one.
bool is_store_install(const std::optional<std::string>& exe_path);

class SetupSteps {
 public:
  virtual ~SetupSteps() = default;
  virtual void start_update_thread() = 0;
  virtual void open_file_in_app(const std::string& path) = 0;
  virtual bool main_exists() = 0;
  virtual void set_main_seen() = 0;
  virtual void install_main_strip() = 0;
};

// Update check (unless a store install), the command-line document, main
// seen, then main's drag strip.
void run_setup(SetupSteps& steps, const std::optional<std::string>& exe_path,
               const std::vector<std::string>& argv);

}  // namespace vexa3d
