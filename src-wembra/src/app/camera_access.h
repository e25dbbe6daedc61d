// The camera for the page's QR scan: the web view's permission requests for
// user media and device listings are granted to the application's own page
// in the main frame only, and refused to every other frame and kind.
#pragma once

#include <webkit2/webkit2.h>

namespace vexa3d {

// Turns media capture on for the view and answers its permission requests.
// Call once per web view, with the view's own content manager.
void install_camera_access(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace vexa3d
