#include "lib/download_folder.h"

#include "lib/file_access.h"

namespace vexa3d {

std::optional<std::string> download_name_refusal(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return "Ungueltiger Dateiname fuer den Download-Ordner: " + name;
  }
  return std::nullopt;
}

std::string download_folder(const char* special_dir, const std::string& home) {
  const std::string fallback = (home.empty() || home == "/" ? std::string() : home) + "/Downloads";
  if (!special_dir || special_dir[0] != '/') return fallback;
  const std::string special = resolve_path(special_dir);
  // Without a configured folder the special folder is the home folder.
  if (special.empty() || special == "/" || special == resolve_path(home)) return fallback;
  return special_dir;
}

}  // namespace vexa3d
