/*
 * Runs the desktop shell: owns the windows by label, routes what their pages ask for, and hands
 * documents over to them. The first ready event creates the main window and then runs the set-up
 * hook, and later ones only bring that window forward. Page calls go either to the components or
 * to the dispatcher. A document travels as a small JSON record whose address the page fetches
 * through the app's scheme, with a handle tied to the window's label. Closing a window drops what
 * was kept under its label, and a page load that commits drops the label's handles and write
 * parts.
 */
#include "app/application.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/components.h"
#include "app/download_fallback.h"
#include "app/page_scripts.h"
#include "app/scheme.h"
#include "documents/open_files.h"
#include "lib/app_identity.h"
#include "lib/memory_file.h"
#include "text/os_error.h"
#include "manivexa/run_cli.h"
#include "text/message_text.h"
#include "update/update_check.h"

namespace vexa3d {

namespace {

// The bound of windows; with the test hook a test may set a smaller one, so
// that many launches past it stay quick to run.
std::size_t max_windows() {
  // The result lies between 1 and kMaxWindows. With the hook set, "3" gives 3 if kMaxWindows is
  // larger, while "0", "-2" and text without a leading number (strtol gives 0) fall back to
  // kMaxWindows.
  const char* wanted = std::getenv("VEXA3D_TEST_MAX_WINDOWS");
  if (!std::getenv("VEXA3D_TEST_HOOK") || !wanted) return kMaxWindows;
  const long n = std::strtol(wanted, nullptr, 10);
  return n >= 1 && static_cast<std::size_t>(n) < kMaxWindows ? static_cast<std::size_t>(n) : kMaxWindows;
}

}  // namespace

// context.assets must not be null, since it is dereferenced here. The callbacks set up below keep
// a plain pointer to this App, so it has to stay at one address and outlive them.
App::App(GtkApplication* gtk_app, AppContext context, std::vector<std::string> argv)
    : gtk_app_(gtk_app),
      context_(std::move(context)),
      argv_(std::move(argv)),
      files_(default_cache_dir()),
      open_files_(*this, max_windows()) {
  web_context_ = webkit_web_context_get_default();
  register_app_scheme(web_context_, *context_.assets,
                      [this](WebKitWebView* view, const std::string& token) {
                        return take_file_handle(view, token);
                      });
  follow_download_rule(*this);
  // Unfetched handles hold descriptors: each is closed when its time is up,
  // by the main loop, whether or not the page calls again.
  file_handles_.set_wake([this](FileHandles::Clock::time_point at) {
    // Rounded up to whole milliseconds, then one more added: 2.3 ms left becomes 3, then 4. A time
    // already past counts as 0 and waits 1 ms.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - FileHandles::Clock::now());
    // Never early: a wake-up before the time would find nothing lapsed.
    const auto ms = static_cast<guint>(std::max<std::int64_t>(wait.count(), 0) + 1);
    // The timer fires once. A later deadline needs another call of this wake function.
    g_timeout_add_full(G_PRIORITY_DEFAULT, ms,
                       [](gpointer p) -> gboolean {
                         static_cast<App*>(p)->file_handles_.close_lapsed();
                         return G_SOURCE_REMOVE;
                       },
                       this, nullptr);
  });
  // dispatcher_ is declared after the members handed to it, so it is destroyed before them.
  dispatcher_ = std::make_unique<Dispatcher>(
      ShellServices{*this, pool_, files_, android_, installed_tool()});
}

App::~App() = default;

void App::on_first_ready() {
  if (ready_seen_) {
    present_main();
    return;
  }
  // Set before the window is made, so a ready event arriving during set-up presents main instead
  // of starting a second set-up.
  ready_seen_ = true;
  std::string error;
  if (!create_window(context_.main_window, &error)) {
    std::fprintf(stderr, "error while building wembra application: %s\n", error.c_str());
    // Ends the process at once, without destructors or exit handlers.
    _exit(101);
  }
  std::optional<std::string> exe;
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink writes no terminating zero, so the length comes from n. On failure exe stays empty
  // and set-up runs without it.
  if (n > 0) exe = std::string(buf, static_cast<std::size_t>(n));
  try {
    run_setup(*this, exe, argv_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "set-up hook failed: %s\n", e.what());
    _exit(101);
  }
}

void App::present_main() {
  if (ShellWindow* m = window("main")) gtk_window_present(m->gtk_window());
}

void App::on_open(const std::vector<OpenFiles::Handed>& documents) {
  open_files_.open_handed(documents);
}

// The pointer is borrowed: windows_ owns the window. Null for an unknown label.
ShellWindow* App::window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// A snapshot in label order, so a caller can loop over it even while windows_ changes.
std::vector<ShellWindow*> App::windows() {
  std::vector<ShellWindow*> out;
  for (auto& [label, w] : windows_) out.push_back(w.get());
  return out;
}

ShellWindow* App::create_window(const WindowSettings& wanted, std::string* error) {
  if (windows_.count(wanted.label)) {
    *error = "ein Fenster mit der Bezeichnung " + wanted.label + " gibt es schon";
    return nullptr;
  }
  // The window enters the map only once its constructor has returned; until then window(label)
  // does not find it.
  auto w = std::make_unique<ShellWindow>(*this, wanted);
  ShellWindow* raw = w.get();
  windows_[wanted.label] = std::move(w);
  return raw;
}

void App::window_closed(ShellWindow* w) {
  auto it = windows_.find(w->label());
  // The entry must hold this very window. A repeated call, or one for a window whose label now
  // belongs to another, changes nothing.
  if (it == windows_.end() || it->second.get() != w) return;
  // Freed after the destroy signal has run to its end; its grants go now.
  ShellWindow* released = it->second.release();
  // The label is free for a new window from here on, while the object itself lives until the idle
  // callback, so w->label() below can still be read.
  windows_.erase(it);
  files_.drop_window(w->label());
  file_handles_.drop_window(w->label());
  write_parts_.drop_window(w->label());
  g_idle_add(
      [](gpointer p) -> gboolean {
        delete static_cast<ShellWindow*>(p);
        return G_SOURCE_REMOVE;
      },
      released);
}

void App::page_load_event(ShellWindow& w, WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
  // Handles belong to the page they were made for, not to the next one.
  if (event == WEBKIT_LOAD_COMMITTED) {
    file_handles_.drop_window(w.label());
    write_parts_.drop_window(w.label());
  }
  // Evaluated at commit and again at finish, so kStartScript has to bear running twice in one
  // document.
  webkit_web_view_evaluate_javascript(w.web_view(), kStartScript, -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  if (event == WEBKIT_LOAD_FINISHED) open_files_.page_finished(w.label());
}

void App::page_call(ShellWindow& w, const std::string& name, nlohmann::json& args,
                    Responder respond) {
  const std::string plugin = "plugin:";
  // A name such as "plugin:x" reaches call_component as "x".
  if (name.compare(0, plugin.size(), plugin) == 0) {
    call_component(*this, w, name.substr(plugin.size()), args, std::move(respond));
    return;
  }
  // dispatch takes the original responder, so this copy answers the page when no command has that
  // name.
  Responder kept = respond;
  // The arguments are moved, not copied: a design may be a hundred MiB.
  if (!dispatcher_->dispatch(Call{name, std::move(args), w.label(), std::move(respond)})) {
    kept(Reply::reject(command_not_found_text(name)));
  }
}

std::optional<FileHandles::Entry> App::take_file_handle(WebKitWebView* view,
                                                       const std::string& token) {
  // Both the address and the window are checked: the token is looked up under the label of the
  // window that shows this view, so a handle made for another label is not given out.
  if (!is_own_page(webkit_web_view_get_uri(view))) return std::nullopt;
  for (auto& [label, w] : windows_) {
    if (w->web_view() == view) return file_handles_.take(token, label);
  }
  return std::nullopt;
}

void App::show_info(const std::string& text, const std::string& title) {
  ShellWindow* main = window("main");
  // Does not wait for the answer; the response signal destroys the dialog. The text goes in as an
  // argument to "%s", so percent signs in it stay as they are. Without a main window there is no
  // parent.
  GtkWidget* d = gtk_message_dialog_new(main ? main->gtk_window() : nullptr,
                                        GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                        GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(d), title.c_str());
  g_signal_connect(d, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(d);
}

void App::alert(const std::string& text) {
  shown_alerts_.push_back(text);
  show_info(text, window_title("main").value_or(kProductName));
}

WindowOps* App::window_ops(const std::string& label) { return window(label); }

Result<nlohmann::json> App::document_record(const std::string& label, const OpenedFile& file) {
  using R = Result<nlohmann::json>;
  // Served from a sealed memory file like a picked file: the page fetches
  // it in pieces, with no JSON or call argument of its size on the way.
  const int fd = sealed_memory_file(file.text, "vexa3d-document");
  if (fd < 0) return R::failure(os_error_text(errno));
  const auto token = file_handles_.add(label, fd, file.text.size());
  if (!token) return R::failure("keine Zufallszahlen für die Freigabe");
  const std::string url = std::string(kOrigin) + file_handle_path(*token).substr(1);
  return R::success(
      nlohmann::json{{"name", file.name}, {"size", file.text.size()}, {"url", url}});
}

std::optional<nlohmann::json> App::take_opened_file(const std::string& label) {
  auto file = open_files_.take_opened_file(label);
  if (!file) return std::nullopt;
  auto record = document_record(label, *file);
  // To the caller a failed record looks the same as no document; only the log tells them apart.
  if (!record.ok()) {
    log_line("UI_openfile: Zustellung an " + label + " fehlgeschlagen: " + record.error());
    return std::nullopt;
  }
  return std::move(record.value());
}

void App::off_main(std::function<void()> work, std::function<void()> then) {
  // The outcome is ignored, so `then` must learn from state shared with `work` whether it
  // succeeded.
  pool_.submit(std::move(work), [then = std::move(then)](BlockingPool::Outcome) {
    on_main_thread(then);
  });
}

bool App::window_exists(const std::string& label) { return window(label) != nullptr; }

std::optional<std::string> App::window_title(const std::string& label) {
  ShellWindow* w = window(label);
  if (!w) return std::nullopt;
  return w->title();
}

// Returns the error text, and nothing on success.
std::optional<std::string> App::create_document_window(const std::string& label,
                                                       const std::string& title) {
  std::string error;
  ShellWindow* w = create_window(document_window_settings(label, title), &error);
  if (!w) return error;
  w->install_strip();
  return std::nullopt;
}

std::optional<std::string> App::emit_open_file(const std::string& label, const OpenedFile& file) {
  ShellWindow* w = window(label);
  if (!w) return "Fenster " + label + " nicht gefunden";
  auto record = document_record(label, file);
  if (!record.ok()) return record.error();
  // The record goes in as a string argument; nothing is pasted into code.
  const std::string payload =
      record.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The keys become the variables `name` and `payload` of the script below. GVariant strings must
  // be valid UTF-8, which is why the dump replaces bad bytes; by default it would throw on them.
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "name", g_variant_new_string("vexa:open-file"));
  g_variant_builder_add(&b, "{sv}", "payload", g_variant_new_string(payload.c_str()));
  // Holds a copy of the label, since the answer comes later, when the window may be gone.
  struct Pending {
    App* app;
    std::string label;
  };
  webkit_web_view_call_async_javascript_function(
      w->web_view(),
      "if (!window.__WEMBRA__) return false;"
      "return window.__WEMBRA__.__deliver(name, JSON.parse(payload));",
      -1, g_variant_builder_end(&b), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
        std::string why;
        // The error is tested first, because v is null when the call failed. A false value means
        // the page has no bridge or __deliver returned something falsy.
        if (error) why = error->message;
        else if (!jsc_value_to_boolean(v)) why = "die Seite hat keine Shell-Bruecke";
        if (error) g_error_free(error);
        if (v) g_object_unref(v);
        if (!why.empty()) {
          p->app->log_line("UI_openfile: Zustellung an " + p->label + " fehlgeschlagen: " + why);
        }
      },
      new Pending{this, label});
  // Success here means only that the call was started; a later failure is just logged.
  return std::nullopt;
}

void App::message_box(const std::string& text) {
  shown_messages_.push_back(text);
  show_info(text, kProductName);
}

void App::document_opened(const std::string& label, const std::string& path,
                          const FileVersion& version) {
  files_.remember_version(label, path, version);
}

void App::log_line(const std::string& line) {
  // One line each, whatever a document's name holds.
  std::fprintf(stderr, "%s\n", one_line(line).c_str());
  std::fflush(stderr);
}

// The qualifier picks the free function. Without it the member would call itself without end.
void App::start_update_thread() { vexa3d::start_update_thread(); }

void App::open_file_in_app(const std::string& path) { open_files_.open_file_in_app(path); }

bool App::main_exists() { return window("main") != nullptr; }

void App::set_main_seen() { open_files_.set_main_seen(); }

void App::install_main_strip() {
  if (ShellWindow* m = window("main")) m->install_strip();
}

}  // namespace vexa3d
