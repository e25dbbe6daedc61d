// What the application is built from: identity, the main window, the update
// settings and the embedded page. Fixed at build time.
#pragma once

#include <string>
#include <string_view>

#include "assets/asset_table.h"
#include "update/update_check.h"

namespace vexa3d {

struct WindowSettings {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
};

struct AppContext {
  WindowSettings main_window;
  UpdaterSettings updater;
  const AssetTable* assets = nullptr;
};

// The page's origin: every window loads from here.
inline constexpr const char* kScheme = "vexa3d";
inline constexpr const char* kOrigin = "vexa3d://localhost/";

// True for an address of the application's own page.
inline bool is_own_page(const char* uri) {
  return uri && std::string_view(uri).substr(0, std::string_view(kOrigin).size()) == kOrigin;
}

inline WindowSettings document_window_settings(const std::string& label, const std::string& title) {
  return WindowSettings{label, "index.html", title, 1440, 900};
}

}  // namespace vexa3d
