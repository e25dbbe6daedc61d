// The application's own URL scheme, answering from the asset table, and
// with the picked files that the page was handed an address for.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "assets/asset_table.h"
#include "lib/file_handles.h"

namespace vexa3d {

// The file behind a handle token, taken for good, when that token was made
// for the page in this view; none otherwise.
using HandleTaker =
    std::function<std::optional<FileHandles::Entry>(WebKitWebView* view, const std::string& token)>;

// Registered secure and CORS-enabled, so that fetch, workers and module
// imports work from the page's origin.
void register_app_scheme(WebKitWebContext* context, const AssetTable& table, HandleTaker take);

}  // namespace vexa3d
