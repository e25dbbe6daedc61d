#include "app/camera_access.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/app_context.h"
#include "app/page_scripts.h"
#include "lib/page_messages.h"
#include "lib/random_token.h"

namespace vexa3d {

namespace {

// WebKit's permission requests do not say which frame asked. So a script
// in the main frame alone opens a gate around the page's own camera and
// device-listing calls, with a secret that sub-frames never see; a request
// that arrives while no gate is open came from somewhere else. Only the top
// document's own MediaDevices passes: the page's function called on a
// frame's object would be that frame's request.
constexpr const char* kGateScript = R"JS(
(function () {
  'use strict';
  // On the prototype: an own property of navigator.mediaDevices would go
  // with its wrapper when the collector drops that.
  var proto = window.MediaDevices && window.MediaDevices.prototype;
  if (!proto || typeof proto.getUserMedia !== 'function') return;
@RELAY_CLIENT@
  var own = navigator.mediaDevices;
  var post = relayPost;
  var token = '@TOKEN@';
  function gated(gate, call) {
    // Plain text, so no later page script sees the secret on its way.
    var say = function (open) { return post('{"token":"' + token + '","gate":"' + gate + '","open":' + open + '}'); };
    return function () {
      var self = this;
      var args = arguments;
      if (self !== own) return Promise.reject(new DOMException('@REFUSAL@', 'NotAllowedError'));
      return say(true).then(function () { return call.apply(self, args); })
        .finally(function () { return say(false); });
    };
  }
  proto.getUserMedia = gated('camera', proto.getUserMedia);
  if (typeof proto.enumerateDevices === 'function') proto.enumerateDevices = gated('devices', proto.enumerateDevices);
})();
)JS";

// Put into every document (about:blank and srcdoc ones included) but the
// app's own page in the top frame, before its own scripts run: there the
// camera and the device list refuse at once. Such a call never reaches
// WebKit, which would remember a refusal for the origin and refuse the page's
// own next call without asking, and which hands out video while the page's
// camera runs, or after it ran (to a blob: document the page opened), without
// asking either. It holds no secret: any document may read it.
constexpr const char* kOtherDocumentsScript = R"JS(
(function () {
  'use strict';
  if (window.top === window && location.href.indexOf('@ORIGIN@') === 0) return;
  var proto = window.MediaDevices && window.MediaDevices.prototype;
  if (!proto) return;
  var refuse = function () {
    return Promise.reject(new DOMException('@REFUSAL@', 'NotAllowedError'));
  };
  ['getUserMedia', 'enumerateDevices'].forEach(function (name) {
    if (typeof proto[name] === 'function') proto[name] = refuse;
  });
})();
)JS";

// What a refused call's error says (a script string: no quotes).
constexpr const char* kRefusal = "Kamera nur für die Seite der App, nicht für einen Rahmen darin";

constexpr const char* kHandlerName = "vexa3dCamera";
constexpr const char* kGateKey = "vexa3d-camera-gate";

// Each opening of a gate lets one request through: `open` counts the page's
// calls in flight, `unused` the openings no request has used yet (never
// more than `open`). Both start again at every main-frame load commit, so
// nothing the page before a reload opened is left for the next one.
struct Counts {
  int open = 0;
  int unused = 0;
};

struct CameraGate {
  WebKitUserContentManager* content = nullptr;
  WebKitWebView* view = nullptr;
  std::string token;  // empty when no secret could be made: nothing opens
  Counts camera;
  Counts devices;
};

void free_gate(gpointer data) {
  auto* gate = static_cast<CameraGate*>(data);
  g_signal_handlers_disconnect_by_data(gate->content, gate);
  g_object_unref(gate->content);
  delete gate;
}

void change(CameraGate& gate, const GateChange& c) {
  Counts& n = c.gate == Gate::camera ? gate.camera : gate.devices;
  if (c.open) {
    ++n.open;
    ++n.unused;
  } else if (n.open > 0) {
    --n.open;
    n.unused = std::min(n.unused, n.open);
  }
}

gboolean on_gate_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* gate = static_cast<CameraGate*>(data);
  bool accepted = false;
  // A page script may send anything here; nothing it sends may throw out
  // of this callback.
  try {
    if (jsc_value_is_string(message) && is_own_page(webkit_web_view_get_uri(gate->view))) {
      char* raw = jsc_value_to_string(message);
      const auto parsed = parse_gate_message(raw ? raw : "", gate->token);
      g_free(raw);
      if (parsed.ok()) {
        change(*gate, parsed.value());
        accepted = true;
      } else {
        std::fprintf(stderr, "vexa3d: Kamera-Nachricht abgewiesen: %s\n", parsed.error().c_str());
      }
    }
  } catch (...) {
    accepted = false;
  }
  JSCValue* v = jsc_value_new_boolean(jsc_value_get_context(message), accepted);
  webkit_script_message_reply_return_value(reply, v);
  g_object_unref(v);
  return TRUE;
}

// Uses up one opening of the gate, if there is one.
bool take(Counts& n) {
  if (n.unused <= 0) return false;
  --n.unused;
  return true;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  auto* gate = static_cast<CameraGate*>(data);
  bool allow;
  const bool camera = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request);
  if (camera) {
    // Video only: the scan never asks for the microphone or the screen.
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    allow = is_own_page(webkit_web_view_get_uri(view)) &&
            webkit_user_media_permission_is_for_video_device(media) &&
            !webkit_user_media_permission_is_for_audio_device(media) &&
            !webkit_user_media_permission_is_for_display_device(media) && take(gate->camera);
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    allow = is_own_page(webkit_web_view_get_uri(view)) && take(gate->devices);
  } else {
    return FALSE;
  }
  if (allow) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  std::fprintf(stderr, "vexa3d: %s %s\n", allow ? "granted" : "refused",
               camera ? "camera" : "device listing");
  return TRUE;
}

// `text` with each mark replaced by its value.
std::string script_with(std::string text,
                        std::initializer_list<std::pair<const char*, std::string>> values) {
  for (const auto& [mark, value] : values) {
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
      text.replace(at, std::strlen(mark), value);
    }
  }
  return text;
}

// At document start, in the main world, so that it runs before the page.
void add_script(WebKitUserContentManager* content, const std::string& text,
                WebKitUserContentInjectedFrames frames, const char* const* allow) {
  WebKitUserScript* script = webkit_user_script_new(
      text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* gate = static_cast<CameraGate*>(data);
  gate->camera = {};
  gate->devices = {};
}

}  // namespace

void install_camera_access(WebKitWebView* view, WebKitUserContentManager* content) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Test runs without a camera get WebKit's own stand-in devices.
  const char* mock = std::getenv("VEXA3D_TEST_CAMERA");
  if (std::getenv("VEXA3D_TEST_HOOK") && mock && std::strcmp(mock, "mock") == 0) {
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  }

  auto* gate = new CameraGate;
  gate->content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));
  gate->view = view;
  gate->token = random_token().value_or("");
  g_object_set_data_full(G_OBJECT(view), kGateKey, gate, free_gate);

  add_script(content,
             script_with(kOtherDocumentsScript, {{"@ORIGIN@", kOrigin}, {"@REFUSAL@", kRefusal}}),
             WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
  add_script(content,
             script_with(with_relay_client(kGateScript, "camera"), {{"@TOKEN@", gate->token}, {"@REFUSAL@", kRefusal}}),
             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, kOwnPageOnly);
  g_signal_connect(content, "script-message-with-reply-received::vexa3dCamera",
                   G_CALLBACK(on_gate_message), gate);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         kBridgeWorld);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), gate);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), gate);
}

}  // namespace vexa3d
