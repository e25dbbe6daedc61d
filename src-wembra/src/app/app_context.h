// What the application is built from: identity, the main window, the update
// settings and the embedded page. Fixed at build time.
#pragma once

#include <string>

#include "assets/asset_table.h"
#include "update/update_check.h"

namespace vexa3d {

struct WindowSpec {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
};

struct AppContext {
  WindowSpec main_window;
  UpdaterSettings updater;
  const AssetTable* assets = nullptr;
};

// The page's origin: every window loads from here.
inline constexpr const char* kScheme = "vexa3d";
inline constexpr const char* kOrigin = "vexa3d://localhost/";

inline WindowSpec document_window_spec(const std::string& label, const std::string& title) {
  return WindowSpec{label, "index.html", title, 1440, 900};
}

}  // namespace vexa3d
