// The application's own URL scheme, answering from the asset table.
#pragma once

#include <webkit2/webkit2.h>

#include "assets/asset_table.h"

namespace vexa3d {

// Registered secure and CORS-enabled, so that fetch, workers and module
// imports work from the page's origin.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& table);

}  // namespace vexa3d
