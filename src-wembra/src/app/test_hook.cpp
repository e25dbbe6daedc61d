/*
 * Serves a line protocol for tests: a client sends a command word with its arguments and gets one
 * line of JSON back. start_test_hook installs the preset dialog answers, opens the socket and
 * starts the timer that measures the main loop. on_incoming makes a Connection, and control then
 * circles through read_next, on_line and handle. The callbacks of eval and screenshot send their
 * answer later and resume reading themselves. The preset answers and the loop measurement are
 * shared by all connections, while the read state belongs to one.
 */
#include "app/test_hook.h"

#include <gio/gunixsocketaddress.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/dialogs.h"

namespace vexa3d {

namespace {

using nlohmann::json;

// The test's answers to the next dialogs, in order, given instead of showing
// them: a path or list of paths for an open dialog, a path (or
// {"path", "afterSeconds"}) for a save dialog, {"error"} for a dialog that
// fails, a boolean for the question before a file is replaced.
class PresetAnswers : public DialogStandIn {
 public:
  void push(json answer) { answers_.push_back(std::move(answer)); }

  bool file_dialog(App& app, ShellWindow& window, bool save, const DialogOptions& options,
                   Responder& respond) override {
    auto next = take();
    // With nothing queued, false is returned and respond stays unused, so the request is still
    // open for the caller.
    if (!next) return false;
    json& answer = *next;
    const std::string label = window.label();
    if (answer.is_object() && answer.contains("error")) {
      const json& e = answer["error"];
      respond(Reply::reject(e.is_string() ? e.get<std::string>() : e.dump()));
    } else if (save && answer.is_object() && answer.contains("path") && answer["path"].is_string()) {
      // The answer given a number of seconds after the dialog showed.
      const json& after = answer["afterSeconds"];
      // Indexing a missing "afterSeconds" inserts null, which is no number and so counts as no
      // wait. A value of 1.5 becomes 1,500,000 microseconds. Nothing really sleeps here: the
      // stated wait is only compared with the limit, and past it the path is dropped and the reply
      // is null.
      const gint64 waited = after.is_number() ? static_cast<gint64>(after.get<double>() * G_USEC_PER_SEC) : 0;
      if (waited > kSaveDialogWaitUs) respond(Reply::resolve(nullptr));
      else finish_save(app, window, answer["path"].get<std::string>(), options.filters, std::move(respond));
    } else if (save && answer.is_string()) {
      finish_save(app, window, answer.get<std::string>(), options.filters, std::move(respond));
    } else {
      // Reading is granted before the reply goes out, so the page can use a path as soon as it
      // learns of it. Other values, such as null, grant nothing and are passed on unchanged.
      if (answer.is_string()) app.files().grant_read(label, answer.get<std::string>());
      if (answer.is_array()) {
        for (const auto& p : answer) {
          if (p.is_string()) app.files().grant_read(label, p.get<std::string>());
        }
      }
      respond(Reply::resolve(answer));
    }
    return true;
  }

  // Draws from the same queue as file_dialog, so a test must push its answers in the order the
  // dialogs will ask for them. An empty queue gives no answer at all, while a queued value that is
  // not a boolean counts as "no".
  std::optional<bool> confirm_replace() override {
    auto next = take();
    if (!next) return std::nullopt;
    return next->is_boolean() && next->get<bool>();
  }

 private:
  std::optional<json> take() {
    if (answers_.empty()) return std::nullopt;
    json v = std::move(answers_.front());
    answers_.pop_front();
    return v;
  }
  std::deque<json> answers_;
};

PresetAnswers* presets = nullptr;  // owned by the app

// The longest time the main loop went without a turn, in microseconds,
// seen by a timer of a few milliseconds: what a user sees as a frozen window.
struct LoopGaps {
  gint64 last = 0;
  gint64 longest = 0;
};
LoopGaps gaps;

// The first call only stores the time, because last is still 0 and there is nothing to compare
// with. After that a turn 200 ms after the previous one raises longest to 200,000 unless a longer
// gap is already recorded.
gboolean on_tick(gpointer) {
  const gint64 now = g_get_monotonic_time();
  if (gaps.last && now - gaps.last > gaps.longest) gaps.longest = now - gaps.last;
  gaps.last = now;
  return G_SOURCE_CONTINUE;
}

// One client. It holds a reference to conn and one to in, and travels as a raw pointer through the
// asynchronous calls until on_line releases it at the end of the stream.
struct Connection {
  App* app;
  GSocketConnection* conn;
  GDataInputStream* in;
};

void read_next(Connection* c);

// Compact output escapes line breaks inside strings, so the added newline is the only one and ends
// the answer. Invalid UTF-8, say in a window title, is replaced because dump would otherwise
// throw. The write blocks until it is done.
void send(Connection* c, const json& answer) {
  const std::string line = answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(c->conn));
  g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
}

json window_info(ShellWindow& w) {
  int width = 0, height = 0;
  gtk_window_get_size(w.gtk_window(), &width, &height);
  return json{{"label", w.label()},
              {"title", w.title()},
              {"width", width},
              {"height", height},
              {"fullscreen", w.fullscreen()},
              {"loaded", w.page_loaded()},
              {"uri", webkit_web_view_get_uri(w.web_view()) ? webkit_web_view_get_uri(w.web_view()) : ""}};
}

void handle(Connection* c, const std::string& line) {
  std::istringstream words(line);
  std::string cmd, label;
  words >> cmd;
  App& app = *c->app;
  // Gives what the words read so far have left over, less one separating space, so paths and
  // scripts keep their inner spaces. It consumes the stream: for `eval main "return 1"` the
  // command and label must be read first, and then `"return 1"` is left.
  auto rest = [&words] {
    std::string r;
    std::getline(words, r);
    if (!r.empty() && r[0] == ' ') r.erase(0, 1);
    return r;
  };
  if (cmd == "windows") {
    json list = json::array();
    for (ShellWindow* w : app.windows()) list.push_back(window_info(*w));
    return send(c, list);
  }
  if (cmd == "calls") return send(c, unanswered_page_calls());
  if (cmd == "gap") {
    // The longest gap since the last ask, in milliseconds; counting anew.
    on_tick(nullptr);
    const double ms = static_cast<double>(gaps.longest) / 1000.0;
    gaps.longest = 0;
    return send(c, ms);
  }
  if (cmd == "messages") return send(c, json{{"boxes", app.shown_messages()}, {"alerts", app.shown_alerts()}});
  if (cmd == "dialog-answer") {
    presets->push(json::parse(rest(), nullptr, false));
    return send(c, true);
  }
  if (cmd == "screen") {
    // The whole display, dialogs included.
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                 gdk_window_get_height(root));
    // The capture may give null; the test short-circuits then, and the unref below is guarded for
    // the same reason.
    const bool saved = shot && gdk_pixbuf_save(shot, rest().c_str(), "png", nullptr, nullptr);
    if (shot) g_object_unref(shot);
    return send(c, saved ? json(true) : json{{"error", "png"}});
  }
  if (cmd == "quit") {
    // The answer is written before the loop is told to stop, so the test receives it.
    send(c, true);
    g_application_quit(G_APPLICATION(app.gtk_app()));
    return;
  }
  // From here on the second word of the line names the window the command is for.
  words >> label;
  ShellWindow* w = app.window(label);
  if (!w) return send(c, json{{"error", "no window " + label}});
  if (cmd == "strip") {
    if (!w->strip()) return send(c, nullptr);
    GtkAllocation a;
    gtk_widget_get_allocation(w->strip(), &a);
    return send(c, json{{"x", a.x}, {"y", a.y}, {"width", a.width}, {"height", a.height}});
  }
  if (cmd == "resize") {
    int width = 0, height = 0;
    words >> width >> height;
    gtk_window_resize(w->gtk_window(), width, height);
    // Tells that the resize was requested; the window may take its new size only later.
    return send(c, true);
  }
  if (cmd == "eval") {
    // The rest is an async function body as a JSON string; its result comes
    // back as JSON.
    const json source = json::parse(rest(), nullptr, false);
    if (!source.is_string()) return send(c, json{{"error", "eval wants a JSON string"}});
    // The inner async function lets the source use both return and await. The newline before the
    // closing brace keeps a trailing // comment in the source from swallowing it. The source
    // `return 1 + 1` yields the string "2", which the callback parses and sends as {"value":2}.
    const std::string body =
        "return JSON.stringify(await (async () => {" + source.get<std::string>() + "\n})());";
    webkit_web_view_call_async_javascript_function(
        w->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Connection*>(data);
          GError* error = nullptr;
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, &error);
          if (error) {
            send(c, json{{"error", error->message}});
            g_error_free(error);
          } else {
            json value = nullptr;
            // JSON.stringify gives undefined, not a string, for a body that returns nothing; value
            // then stays null.
            if (jsc_value_is_string(v)) {
              char* s = jsc_value_to_string(v);
              value = json::parse(s, nullptr, false);
              g_free(s);
            }
            g_object_unref(v);
            send(c, json{{"value", value}});
          }
          // Reading resumes only after the result is sent, so a later command cannot overtake this
          // one. It also means that no read can delete the Connection while the script runs.
          read_next(c);
        },
        c);
    return;  // read_next follows the answer
  }
  if (cmd == "screenshot") {
    // A lambda with captures cannot serve as a C callback, so the connection and the path travel
    // in a heap object. The callback takes it into a unique_ptr, which frees it on success and on
    // error.
    struct Shot {
      Connection* c;
      std::string path;
    };
    webkit_web_view_get_snapshot(
        w->web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Shot> s(static_cast<Shot*>(data));
          GError* error = nullptr;
          cairo_surface_t* surface =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (error) {
            send(s->c, json{{"error", error->message}});
            g_error_free(error);
          } else {
            const auto rc = cairo_surface_write_to_png(surface, s->path.c_str());
            cairo_surface_destroy(surface);
            send(s->c, rc == CAIRO_STATUS_SUCCESS ? json(true) : json{{"error", "png"}});
          }
          read_next(s->c);
        },
        new Shot{c, rest()});
    return;
  }
  // Reached only when the second word names an existing window; otherwise the "no window" answer
  // has come first.
  send(c, json{{"error", "unknown command " + cmd}});
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  gsize length = 0;
  char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length,
                                                    nullptr);
  if (!line) {  // the test closed its end
    g_object_unref(c->in);
    g_object_unref(c->conn);
    delete c;
    return;
  }
  const std::string text(line, length);
  g_free(line);
  const std::string cmd = text.substr(0, text.find(' '));
  handle(c, text);
  if (cmd != "eval" && cmd != "screenshot") read_next(c);
}

void read_next(Connection* c) {
  g_data_input_stream_read_line_async(c->in, G_PRIORITY_DEFAULT, nullptr, on_line, c);
}

// The signal only lends the connection, hence the added reference that keeps it open after this
// handler returns. Returning TRUE stops further handlers of the signal.
gboolean on_incoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer data) {
  auto* c = new Connection{static_cast<App*>(data), G_SOCKET_CONNECTION(g_object_ref(conn)), nullptr};
  c->in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(conn)));
  read_next(c);
  return TRUE;
}

}  // namespace

// The raw pointer is taken before ownership moves to the app, since answers is empty afterwards.
// `app` is handed to the signal handler by address and must outlive the service.
void start_test_hook(App& app, const char* socket_path) {
  auto answers = std::make_unique<PresetAnswers>();
  presets = answers.get();
  app.set_dialog_stand_in(std::move(answers));
  // A socket file left from an earlier run would make binding to the same path fail.
  unlink(socket_path);
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socket_path);
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "test hook: %s\n", error->message);
    g_error_free(error);
  }
  g_object_unref(address);
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), &app);
  g_socket_service_start(service);
  // Ticks every 5 ms, so even an idle loop shows gaps of about that length.
  g_timeout_add(5, on_tick, nullptr);
}

}  // namespace vexa3d
