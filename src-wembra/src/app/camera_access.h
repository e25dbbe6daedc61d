// The camera for the page's QR scan: the web view's permission requests for
// video and device listings are granted one per call of the application's
// own page, made in its main frame; every other request is refused. Every
// other document (a frame inside the page, a blob: document shown in the
// window) finds its camera and device calls refused before WebKit sees them:
// WebKit answers some requests itself from what it remembers for the origin,
// without asking. A frame of the page's own origin that calls the top
// frame's navigator.mediaDevices makes the page's call: such frames can reach
// all of the page's objects and count as the page's own.
#pragma once

#include <webkit2/webkit2.h>

namespace vexa3d {

// Turns media capture on for the view and answers its permission requests.
// Call once per web view, with the view's own content manager.
void install_camera_access(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace vexa3d
