// The camera for the page's QR scan: the web view's permission requests for
// video and device listings are granted one per call of the application's
// own page, made in its main frame; every other request is refused. WebKit
// answers some requests itself from what it remembers for the origin,
// without asking, until the page loads again.
#pragma once

#include <webkit2/webkit2.h>

namespace vexa3d {

// Turns media capture on for the view and answers its permission requests.
// Call once per web view, with the view's own content manager.
void install_camera_access(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace vexa3d
