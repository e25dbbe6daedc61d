#include "app/shell_window.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <optional>
#include <cstring>
#include <exception>

#include <unistd.h>

#include "app/application.h"
#include "app/camera_access.h"
#include "app/page_scripts.h"
#include "lib/drag_geometry.h"
#include "lib/long_replies.h"
#include "lib/page_messages.h"
#include "lib/random_token.h"
#include "lib/reply.h"

namespace vexa3d {

namespace {

bool starts_with(const char* s, const char* head) {
  return s && std::strncmp(s, head, std::strlen(head)) == 0;
}

std::atomic<long> unanswered{0};

std::string bridge_token() {
  auto token = random_token();
  if (!token) std::abort();  // no randomness: no safe bridge
  return *token;
}

}  // namespace

// One call of the page, answered once on the main loop: by its command, by
// its window going away, or, should every responder be dropped unanswered,
// with a rejection.
struct PageCall {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::weak_ptr<std::set<std::shared_ptr<PageCall>>> registry;
  bool settled = false;

  PageCall(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), js(c) {
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    ++unanswered;
  }
  ~PageCall() {
    if (settled) return;
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = js;
    on_main_thread([r, c] {
      JSCValue* v = jsc_value_new_string(c, envelope_text(Reply::reject("Aufruf ohne Antwort beendet")).c_str());
      webkit_script_message_reply_return_value(r, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
      --unanswered;
    });
  }

  // Main thread only.
  static void settle(const std::shared_ptr<PageCall>& call, const std::string& text) {
    if (call->settled) return;
    JSCValue* v = jsc_value_new_string(call->js, text.c_str());
    give(call, v);
  }
  // With a piece of a long answer as it is, not as an envelope: the page
  // asked for exactly that piece.
  static void settle_piece(const std::shared_ptr<PageCall>& call, const LongReplies::Piece& piece) {
    if (call->settled) return;
    auto* kept = new std::shared_ptr<const std::string>(piece.text);
    GBytes* b = g_bytes_new_with_free_func(
        piece.bytes.data(), piece.bytes.size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, kept);
    JSCValue* v = jsc_value_new_string_from_bytes(call->js, b);
    g_bytes_unref(b);
    give(call, v);
  }
  // A refusal the page's promise rejects with.
  static void refuse(const std::shared_ptr<PageCall>& call, const std::string& text) {
    if (call->settled) return;
    call->settled = true;
    if (auto reg = call->registry.lock()) reg->erase(call);
    webkit_script_message_reply_return_error_message(call->reply, text.c_str());
    release(call);
  }

 private:
  static void give(const std::shared_ptr<PageCall>& call, JSCValue* v) {
    call->settled = true;
    if (auto reg = call->registry.lock()) reg->erase(call);
    webkit_script_message_reply_return_value(call->reply, v);
    g_object_unref(v);
    release(call);
  }
  static void release(const std::shared_ptr<PageCall>& call) {
    webkit_script_message_reply_unref(call->reply);
    g_object_unref(call->js);
    --unanswered;
  }
};

long unanswered_page_calls() { return unanswered.load(); }

// A call in arrival order: a long message is parsed on the pool, and the
// calls after it wait, so that the page's calls still run in the order sent.
struct ParsedCall {
  std::shared_ptr<PageCall> call;
  std::size_t size = 0;  // of the message, in bytes
  std::optional<Result<BridgeCall>> parsed;  // written by the parse
  bool ready = false;  // main thread only: `parsed` may be read
};

struct ShellWindow::Parsing {
  ShellWindow* owner;  // null once the window is gone
  std::deque<std::shared_ptr<ParsedCall>> queue;
};

namespace {

// Shorter messages (nearly all) are parsed at once; a parse of a few
// hundred KiB takes milliseconds.
constexpr std::size_t kParseOnMainLimit = 256 * 1024;

// Longer answers go to the page in pieces that it asks for; shorter ones
// cost the main loop a millisecond or two.
constexpr std::size_t kReplyInlineLimit = 1024 * 1024;

// What names a waiting long answer: the page asks for its pieces by number.
std::string announce_text(const LongReplies::Announce& a) {
  return nlohmann::json{{"ok", true},
                        {"inPieces", {{"reply", a.id}, {"pieces", a.pieces}, {"size", a.size}}}}
      .dump();
}

// Long texts are given back on the pool: freeing a hundred MiB takes the
// main loop tens of milliseconds. Whatever still holds one keeps it.
void free_aside(BlockingPool& pool, std::vector<std::shared_ptr<const std::string>> texts) {
  if (texts.empty()) return;
  try {
    auto doomed = std::make_shared<std::vector<std::shared_ptr<const std::string>>>(std::move(texts));
    pool.submit([doomed]() mutable { doomed.reset(); }, [](BlockingPool::Outcome) {});
  } catch (...) {
  }
}

}  // namespace


ShellWindow::ShellWindow(App& app, const WindowSettings& wanted)
    : app_(app),
      label_(wanted.label),
      call_token_(bridge_token()),
      parsing_(std::make_shared<Parsing>(Parsing{this, {}})) {
  window_ = GTK_WINDOW(gtk_application_window_new(app.gtk_app()));
  gtk_window_set_title(window_, wanted.title.c_str());
  gtk_window_set_default_size(window_, wanted.width, wanted.height);
  gtk_window_set_resizable(window_, TRUE);

  // One content manager per view: a message then knows its window.
  content_ = webkit_user_content_manager_new();
  const std::string bridge = bridge_script(call_token_);
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kOwnPageOnly, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorld, kOwnPageOnly, nullptr);
  webkit_user_content_manager_add_script(content_, relay);
  webkit_user_script_unref(relay);
  g_signal_connect(content_, "script-message-with-reply-received::vexa3d", G_CALLBACK(on_message),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "vexa3d",
                                                                         kBridgeWorld);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_webgl(settings, TRUE);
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
  parsing_->owner = nullptr;
  drop_inbox();
  settle_calls();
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

void ShellWindow::keep_dialog(GObject* dialog) { dialogs_.push_back(dialog); }

void ShellWindow::forget_dialog(GObject* dialog) {
  for (auto it = dialogs_.begin(); it != dialogs_.end(); ++it) {
    if (*it == dialog) {
      dialogs_.erase(it);
      return;
    }
  }
}

void ShellWindow::settle_calls() {
  // Dialogs first: what they hold is freed with them, and none answers late.
  auto dialogs = std::move(dialogs_);
  dialogs_.clear();
  for (GObject* d : dialogs) {
    // Freed first, so that a response raised while closing finds nothing.
    g_object_set_data(d, kDialogPendingKey, nullptr);
    if (GTK_IS_NATIVE_DIALOG(d)) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(d));
    else if (GTK_IS_WIDGET(d)) gtk_widget_destroy(GTK_WIDGET(d));
    g_object_unref(d);
  }
  const auto calls = *open_calls_;
  const std::string text = envelope_text(Reply::reject("Fenster " + label_ + " geschlossen"));
  for (const auto& call : calls) PageCall::settle(call, text);
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  w->destroyed_ = true;
  w->drop_inbox();
  w->settle_calls();
  free_aside(w->app_.pool(), w->long_replies_->clear());
  w->app_.window_closed(w);
}

gboolean ShellWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<ShellWindow*>(self)->fullscreen_ =
      (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    w->loaded_ = false;
    // What the page before sent of a call in pieces is no call any more,
    // and no page asks for the pieces of its answers.
    w->drop_pieces();
    free_aside(w->app_.pool(), w->long_replies_->clear());
  }
  if (event == WEBKIT_LOAD_FINISHED) w->loaded_ = true;
  w->app_.page_load_event(*w, event);
}

void ShellWindow::run_parsed() {
  while (!parsing_->queue.empty() && parsing_->queue.front()->ready) {
    std::shared_ptr<ParsedCall> next = std::move(parsing_->queue.front());
    parsing_->queue.pop_front();
    if (!next->call || !next->parsed) continue;  // a call in pieces that never ended
    dispatch(next->call, std::move(*next->parsed), next->size);
  }
}

void ShellWindow::dispatch(const std::shared_ptr<PageCall>& call, Result<BridgeCall> parsed,
                           std::size_t size) {
  // What is left of a long call's arguments is freed on the pool: giving
  // back a hundred MiB takes the main loop tens of milliseconds.
  struct FreeAside {
    BlockingPool& pool;
    Result<BridgeCall>& parsed;
    bool large;
    ~FreeAside() {
      if (!large) return;
      try {
        auto doomed = std::make_shared<Result<BridgeCall>>(std::move(parsed));
        pool.submit([doomed]() mutable { doomed.reset(); }, [](BlockingPool::Outcome) {});
      } catch (...) {
      }
    }
  } args_aside{app_.pool(), parsed, size > kParseOnMainLimit};
  if (call->settled) return;  // the window went while it was parsed
  try {
    if (!parsed.ok()) {
      PageCall::settle(call, envelope_text(Reply::reject(parsed.error())));
      return;
    }
    // Answered once, on the main loop, wherever the command finished. A
    // long answer goes by address as a handed-over document does: the main
    // loop passes only the address, and the page fetches the text in pieces.
    Responder respond = [call, replies = std::weak_ptr<LongReplies>(long_replies_),
                         &pool = app_.pool()](Reply r) {
      std::shared_ptr<const std::string> text = std::make_shared<std::string>(envelope_text(r));
      on_main_thread([call, text, replies, &pool]() mutable {
        if (text->size() <= kReplyInlineLimit) return PageCall::settle(call, *text);
        auto store = replies.lock();
        if (store && !call->settled) {
          auto announced = store->keep(text);
          PageCall::settle(call, announced.ok()
                                     ? announce_text(announced.value())
                                     : envelope_text(Reply::reject("Antwort nicht übergeben: " +
                                                                   announced.error())));
        }
        free_aside(pool, {std::move(text)});
      });
    };
    BridgeCall& c = parsed.value();
    try {
      app_.page_call(*this, c.cmd, c.args, respond);
    } catch (const std::exception& e) {
      respond(Reply::reject(std::string("Befehl ") + c.cmd + " fehlgeschlagen: " + e.what()));
    }
  } catch (...) {
    PageCall::settle(call, envelope_text(Reply::reject("Aufruf fehlgeschlagen")));
  }
}

gboolean ShellWindow::on_message(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  std::shared_ptr<PageCall> call;
  // Nothing a page sends may take the application down: whatever throws
  // here or in a command rejects that call, and the shell goes on.
  try {
    call = std::make_shared<PageCall>(reply, jsc_value_get_context(message));
    call->registry = w->open_calls_;
    w->open_calls_->insert(call);
    // Only the bridge of the application's own page may call the shell.
    if (!is_own_page(webkit_web_view_get_uri(w->view_)) || !jsc_value_is_string(message)) {
      PageCall::settle(call, envelope_text(Reply::reject("Aufruf nur aus der eigenen Seite")));
      return TRUE;
    }
    // Taken in one at a time, each in a turn of the main loop of its own:
    // WebKit hands over all messages that have come in one go, and the
    // pieces of a long call or answer cost milliseconds each.
    w->inbox_.push_back(Inbound{call, JSC_VALUE(g_object_ref(message))});
    if (!w->inbox_source_) {
      w->inbox_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, on_inbox, w, nullptr);
    }
  } catch (...) {
    if (call) PageCall::settle(call, envelope_text(Reply::reject("Aufruf fehlgeschlagen")));
  }
  return TRUE;
}

gboolean ShellWindow::on_inbox(gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  if (w->inbox_.empty()) {
    w->inbox_source_ = 0;
    return G_SOURCE_REMOVE;
  }
  Inbound next = std::move(w->inbox_.front());
  w->inbox_.pop_front();
  w->take_message(next.call, next.message);
  g_object_unref(next.message);
  // A call that closed the window: its inbox and this source are gone.
  if (w->destroyed_) return G_SOURCE_REMOVE;
  if (!w->inbox_.empty()) return G_SOURCE_CONTINUE;
  w->inbox_source_ = 0;
  return G_SOURCE_REMOVE;
}

void ShellWindow::drop_inbox() {
  if (inbox_source_) g_source_remove(inbox_source_);
  inbox_source_ = 0;
  // Their calls are open calls, answered when the window goes.
  for (auto& in : inbox_) g_object_unref(in.message);
  inbox_.clear();
}

void ShellWindow::take_message(const std::shared_ptr<PageCall>& call, JSCValue* message) {
  try {
    // Kept as the web view made it: a long message is not copied again.
    std::shared_ptr<char> raw(jsc_value_to_string(message), g_free);
    const std::string_view text(raw ? raw.get() : "");
    if (is_message_piece(text)) return take_piece(call, std::move(raw), text);
    if (is_reply_piece_ask(text)) return give_reply_piece(call, text);
    auto slot = std::make_shared<ParsedCall>();
    slot->call = call;
    slot->size = text.size();
    parsing_->queue.push_back(slot);
    // Too long a message is refused by its length alone, at once.
    if (text.size() <= kParseOnMainLimit || text.size() > kMessageSizeLimit) {
      slot->parsed = parse_bridge_message(text, call_token_);
      slot->ready = true;
      run_parsed();
      return;
    }
    // A long one (an engine request with a large design) is parsed off the
    // main loop, which goes on drawing every window meanwhile.
    parse_aside(slot, [raw, text, token = call_token_]() mutable {
      auto parsed = parse_bridge_message(text, token);
      raw.reset();
      return parsed;
    });
  } catch (...) {
    PageCall::settle(call, envelope_text(Reply::reject("Aufruf fehlgeschlagen")));
  }
}

void ShellWindow::take_piece(const std::shared_ptr<PageCall>& call, std::shared_ptr<char> raw,
                             std::string_view message) {
  auto refuse = [&call](const std::string& text) {
    PageCall::settle(call, envelope_text(Reply::reject(text)));
  };
  auto piece = parse_message_piece(message, call_token_);
  if (!piece.ok()) return refuse(piece.error());
  const MessagePiece& p = piece.value();
  if (refused_pieces_.count(p.call)) return refuse("Aufruf abgebrochen: ein Stück davor wurde abgewiesen");
  // Every call in pieces together stays within the bound of one message.
  pieces_size_ += p.text.size();
  if (pieces_size_ > kMessageSizeLimit) {
    const std::size_t size = pieces_size_;
    refused_pieces_.insert(p.call);
    drop_pieces(true);
    return refuse(message_too_large_text(size));
  }
  auto [it, first] = pieces_.try_emplace(p.call);
  Pieces& pieces = it->second;
  if (first) {
    // The call keeps its place in the order from its first piece on: the
    // calls sent after it wait for it.
    pieces.slot = std::make_shared<ParsedCall>();
    parsing_->queue.push_back(pieces.slot);
  }
  pieces.parts.push_back(Part{std::move(raw), p.text});
  if (!p.last) {
    PageCall::settle(call, envelope_text(Reply::resolve(nullptr)));
    return;
  }
  auto whole = std::make_shared<std::vector<Part>>(std::move(pieces.parts));
  auto slot = std::move(pieces.slot);
  pieces_.erase(it);
  for (const auto& part : *whole) {
    pieces_size_ -= part.text.size();
    slot->size += part.text.size();
  }
  slot->call = call;
  // Put together and parsed on the pool, each piece given back once copied.
  parse_aside(slot, [whole, size = slot->size, token = call_token_] {
    std::string text;
    text.reserve(size);
    for (auto& part : *whole) {
      text.append(part.text);
      part = Part{};
    }
    auto parsed = parse_bridge_message(text, token);
    std::string().swap(text);
    return parsed;
  });
}

void ShellWindow::give_reply_piece(const std::shared_ptr<PageCall>& call, std::string_view message) {
  auto ask = parse_reply_piece_ask(message, call_token_);
  if (!ask.ok()) return PageCall::refuse(call, ask.error());
  auto piece = long_replies_->take(ask.value().reply, ask.value().index);
  if (!piece.ok()) return PageCall::refuse(call, piece.error());
  PageCall::settle_piece(call, piece.value());
  free_aside(app_.pool(), {std::move(piece.value().text)});
}

void ShellWindow::drop_pieces(bool refuse_rest) {
  // Their places in the order are given up: nothing is left to answer.
  for (auto& [number, pieces] : pieces_) {
    pieces.slot->ready = true;
    if (refuse_rest) refused_pieces_.insert(number);
  }
  if (!refuse_rest) refused_pieces_.clear();
  pieces_.clear();
  pieces_size_ = 0;
  run_parsed();
}

void ShellWindow::parse_aside(const std::shared_ptr<ParsedCall>& slot,
                              std::function<Result<BridgeCall>()> parse) {
  std::weak_ptr<Parsing> parsing = parsing_;
  app_.pool().submit(
        [slot, parse = std::move(parse)]() mutable {
          slot->parsed = parse();
          parse = nullptr;
        },
        [slot, parsing](BlockingPool::Outcome outcome) {
          on_main_thread([slot, parsing, outcome] {
            if (!slot->parsed) {
              slot->parsed = Result<BridgeCall>::failure("Aufruf fehlgeschlagen: " + outcome.failure);
            }
            slot->ready = true;
            auto p = parsing.lock();
            if (p && p->owner) p->owner->run_parsed();
          });
        });
}

gboolean ShellWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  // An alert does not stop the page: shown beside it, answered at once.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
  static_cast<ShellWindow*>(self)->app_.alert(webkit_script_dialog_get_message(dialog));
  return TRUE;
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Frames of data: and blob: addresses would be documents of their own
    // inside the app; the page needs such addresses only for downloads and
    // for what it fetches, never as a frame.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        (starts_with(uri, "data:") || starts_with(uri, "blob:"))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The windows show only the application's own page; a frame may also hold
  // an inline document (the maker's reply page) or nothing.
  const bool allowed = is_own_page(uri) || starts_with(uri, "blob:") ||
                       starts_with(uri, "data:") ||
                       (uri && (std::strcmp(uri, "about:blank") == 0 ||
                                std::strcmp(uri, "about:srcdoc") == 0));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !allowed) {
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
