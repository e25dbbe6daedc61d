#include "app/shell_window.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/camera_access.h"
#include "app/page_scripts.h"
#include "lib/drag_geometry.h"
#include "lib/reply.h"

namespace vexa3d {

namespace {

bool is_own_page(const char* uri) {
  return uri && std::strncmp(uri, kOrigin, std::strlen(kOrigin)) == 0;
}

}  // namespace

ShellWindow::ShellWindow(App& app, const WindowSettings& wanted) : app_(app), label_(wanted.label) {
  window_ = GTK_WINDOW(gtk_application_window_new(app.gtk_app()));
  gtk_window_set_title(window_, wanted.title.c_str());
  gtk_window_set_default_size(window_, wanted.width, wanted.height);
  gtk_window_set_resizable(window_, TRUE);

  // One content manager per view: a message then knows its window.
  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_add_script(
      content_, webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                       nullptr));
  g_signal_connect(content_, "script-message-with-reply-received::vexa3d", G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "vexa3d",
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, std::getenv("VEXA3D_TEST_HOOK") != nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                       "user-content-manager", content_, "settings", settings,
                                       nullptr));
  g_object_unref(settings);
  install_camera_access(view_, content_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // The page blocks the menu itself; without a page script none shows either.
  g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*,
                                                         GdkEvent*, WebKitHitTestResult*,
                                                         gpointer) { return TRUE; }),
                   nullptr);

  overlay_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(on_child_position), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay_));

  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);

  const std::string uri = std::string(kOrigin) + wanted.page;
  webkit_web_view_load_uri(view_, uri.c_str());
}

ShellWindow::~ShellWindow() {
  g_signal_handlers_disconnect_by_data(content_, this);
  if (!destroyed_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  g_object_unref(content_);
}

std::string ShellWindow::title() const {
  const char* t = gtk_window_get_title(window_);
  return t ? t : "";
}

void ShellWindow::install_strip() {
  if (strip_ || destroyed_) return;
  // An input-only area: it paints nothing, and takes the clicks in its band.
  strip_ = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(strip_), FALSE);
  gtk_event_box_set_above_child(GTK_EVENT_BOX(strip_), TRUE);
  gtk_widget_add_events(strip_, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(strip_, "button-press-event", G_CALLBACK(on_strip_press), this);
  gtk_overlay_add_overlay(overlay_, strip_);
  gtk_widget_show(strip_);
}

std::optional<std::string> ShellWindow::leave_native_fullscreen() {
  gtk_window_unfullscreen(window_);
  return std::nullopt;
}

std::optional<std::string> ShellWindow::set_simple_fullscreen(bool enable) {
  if (enable) gtk_window_fullscreen(window_);
  else gtk_window_unfullscreen(window_);
  return std::nullopt;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  w->destroyed_ = true;
  w->app_.window_closed(w);
}

gboolean ShellWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<ShellWindow*>(self)->fullscreen_ =
      (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) w->loaded_ = false;
  if (event == WEBKIT_LOAD_FINISHED) w->loaded_ = true;
  w->app_.page_load_event(*w, event);
}

gboolean ShellWindow::on_message(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  JSCContext* js = jsc_value_get_context(message);
  auto answer = [reply, js](const std::string& text) {
    JSCValue* v = jsc_value_new_string(js, text.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  };
  // Only the application's own page may call the shell.
  if (!is_own_page(webkit_web_view_get_uri(w->view_)) || !jsc_value_is_string(message)) {
    answer(envelope_text(Reply::reject("Aufruf nur aus der eigenen Seite")));
    return TRUE;
  }
  char* raw = jsc_value_to_string(message);
  nlohmann::json call = nlohmann::json::parse(raw, nullptr, false);
  g_free(raw);
  if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    answer(envelope_text(Reply::reject("ungueltiger Aufruf")));
    return TRUE;
  }
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  // Answered once, on the main loop, wherever the command finished.
  Responder respond = [reply, js](Reply r) {
    auto text = std::make_shared<std::string>(envelope_text(r));
    on_main_thread([reply, js, text] {
      JSCValue* v = jsc_value_new_string(js, text->c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  };
  nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();
  w->app_.page_call(*w, call["cmd"].get<std::string>(), args, std::move(respond));
  return TRUE;
}

gboolean ShellWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  // An alert does not stop the page: shown beside it, answered at once.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
  static_cast<ShellWindow*>(self)->app_.alert(webkit_script_dialog_get_message(dialog));
  return TRUE;
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !is_own_page(uri) &&
      !(uri && (std::strncmp(uri, "blob:", 5) == 0 || std::strncmp(uri, "data:", 5) == 0 ||
                std::strcmp(uri, "about:blank") == 0))) {
    // The windows show only the application's own page.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean ShellWindow::on_child_position(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* where,
                                        gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (child != w->strip_) return FALSE;
  GtkAllocation all;
  gtk_widget_get_allocation(GTK_WIDGET(overlay), &all);
  where->x = 0;
  where->y = 0;
  where->width = static_cast<int>(drag_strip_width(all.width));
  where->height = static_cast<int>(kDragStripHeight);
  return TRUE;
}

gboolean ShellWindow::on_strip_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
    gtk_window_begin_move_drag(w->window_, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  }
  // Double clicks neither maximise nor reach the page; nothing in the band does.
  return TRUE;
}

}  // namespace vexa3d
