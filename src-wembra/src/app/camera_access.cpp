#include "app/camera_access.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "lib/random_token.h"

namespace vexa3d {

namespace {

// WebKit's permission requests do not say which frame asked. So a script
// in the main frame alone opens a gate around the page's own camera and
// device-listing calls, with a secret that sub-frames never see; a request
// that arrives while no gate is open came from somewhere else.
constexpr const char* kGateScript = R"JS(
(function () {
  'use strict';
  // On the prototype: an own property of navigator.mediaDevices would go
  // with its wrapper when the collector drops that.
  var proto = window.MediaDevices && window.MediaDevices.prototype;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vexa3dCamera;
  if (!proto || !handler || typeof proto.getUserMedia !== 'function') return;
  var post = handler.postMessage.bind(handler);
  var token = '@TOKEN@';
  function gated(gate, call) {
    // Plain text, so no later page script sees the secret on its way.
    var say = function (open) { return post('{"token":"' + token + '","gate":"' + gate + '","open":' + open + '}'); };
    return function () {
      var self = this;
      var args = arguments;
      return say(true).then(function () { return call.apply(self, args); })
        .finally(function () { return say(false); });
    };
  }
  proto.getUserMedia = gated('camera', proto.getUserMedia);
  if (typeof proto.enumerateDevices === 'function') proto.enumerateDevices = gated('devices', proto.enumerateDevices);
})();
)JS";

constexpr const char* kHandlerName = "vexa3dCamera";
constexpr const char* kGateKey = "vexa3d-camera-gate";

struct CameraGate {
  WebKitUserContentManager* content = nullptr;
  std::string token;  // empty when no secret could be made: nothing opens
  int camera = 0;     // calls in flight, per gate
  int devices = 0;
};

void free_gate(gpointer data) {
  auto* gate = static_cast<CameraGate*>(data);
  g_signal_handlers_disconnect_by_data(gate->content, gate);
  g_object_unref(gate->content);
  delete gate;
}

gboolean on_gate_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer data) {
  auto* gate = static_cast<CameraGate*>(data);
  bool accepted = false;
  if (jsc_value_is_string(message) && !gate->token.empty()) {
    char* raw = jsc_value_to_string(message);
    const nlohmann::json m = nlohmann::json::parse(raw, nullptr, false);
    g_free(raw);
    if (m.is_object() && m.value("token", "") == gate->token && m.contains("open") &&
        m["open"].is_boolean()) {
      const std::string which = m.value("gate", "");
      int* count = which == "camera" ? &gate->camera : which == "devices" ? &gate->devices : nullptr;
      if (count) {
        if (m["open"].get<bool>()) ++*count;
        else if (*count > 0) --*count;
        accepted = true;
      }
    }
  }
  JSCValue* v = jsc_value_new_boolean(jsc_value_get_context(message), accepted);
  webkit_script_message_reply_return_value(reply, v);
  g_object_unref(v);
  return TRUE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  auto* gate = static_cast<CameraGate*>(data);
  bool allow;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    // Video only: the scan never asks for the microphone or the screen.
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    allow = gate->camera > 0 && is_own_page(webkit_web_view_get_uri(view)) &&
            webkit_user_media_permission_is_for_video_device(media) &&
            !webkit_user_media_permission_is_for_audio_device(media) &&
            !webkit_user_media_permission_is_for_display_device(media);
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    allow = gate->devices > 0 && is_own_page(webkit_web_view_get_uri(view));
  } else {
    return FALSE;
  }
  if (allow) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  std::fprintf(stderr, "vexa3d: %s %s\n", allow ? "granted" : "refused",
               WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) ? "camera" : "device listing");
  return TRUE;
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
  gate->token = random_token().value_or("");
  g_object_set_data_full(G_OBJECT(view), kGateKey, gate, free_gate);

  std::string script = kGateScript;
  script.replace(script.find("@TOKEN@"), std::strlen("@TOKEN@"), gate->token);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(content, "script-message-with-reply-received::vexa3dCamera",
                   G_CALLBACK(on_gate_message), gate);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), gate);
}

}  // namespace vexa3d
