#include "app/components.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "app/application.h"
#include "lib/arguments.h"
#include "lib/dialog_options.h"
#include "lib/download_folder.h"
#include "lib/file_chunks.h"
#include "lib/whole_file.h"
#include "text/base64.h"
#include "text/os_error.h"
#include "text/path_text.h"
#include "update/update_check.h"

namespace vexa3d {

namespace {

using nlohmann::json;

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Patterns are case-sensitive; match any case of the extension.
      std::string pattern = "*.";
      for (char c : ext) {
        const char lo = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        pattern += lo == up ? std::string(1, c) : std::string("[") + lo + up + "]";
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The page waits this long for a save dialog, then writes to the download
// folder instead; a later answer must not grant anything.
constexpr gint64 kSaveDialogWaitUs = 180 * G_USEC_PER_SEC;

// Where the dialogs start: the user's documents folder, else the home folder.
std::string documents_folder() {
  const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (d && d[0] == '/' && g_file_test(d, G_FILE_TEST_IS_DIR)) return d;
  return g_get_home_dir();
}

// The next preset answer of the test hook, if any.
std::optional<json> preset(App& app) {
  auto& q = app.preset_answers();
  if (q.empty()) return std::nullopt;
  json v = std::move(q.front());
  q.pop_front();
  return v;
}

// Frees what a dialog carries with the dialog, answered or not.
template <class T>
void carry(GObject* dialog, T* data) {
  g_object_set_data_full(dialog, kDialogPendingKey, data,
                         [](gpointer p) { delete static_cast<T*>(p); });
}
template <class T>
std::unique_ptr<T> take_carried(GObject* dialog) {
  return std::unique_ptr<T>(static_cast<T*>(g_object_steal_data(dialog, kDialogPendingKey)));
}

// Asks before a file is replaced that the user did not name exactly.
void confirm_replace(App& app, ShellWindow& window, const std::string& path,
                     std::function<void(bool)> then) {
  if (auto v = preset(app)) {
    then(v->is_boolean() && v->get<bool>());
    return;
  }
  const std::string name = last_component(path).value_or(path);
  GtkWidget* d = gtk_message_dialog_new(
      window.gtk_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "\u201E%s\u201C gibt es schon. Ersetzen?",
      name.c_str());
  struct Pending {
    ShellWindow* window;
    std::function<void(bool)> then;
  };
  g_object_ref(d);
  window.keep_dialog(G_OBJECT(d));
  carry(G_OBJECT(d), new Pending{&window, std::move(then)});
  g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer) {
                     auto p = take_carried<Pending>(G_OBJECT(dialog));
                     if (!p) return;
                     p->window->forget_dialog(G_OBJECT(dialog));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     g_object_unref(dialog);
                     p->then(response == GTK_RESPONSE_YES);
                   }),
                   nullptr);
  gtk_widget_show(d);
}

void finish_save(App& app, ShellWindow& window, std::string path,
                 const std::vector<FileFilter>& filters, Responder respond) {
  const std::string extended = with_filter_extension(path, filters);
  const std::string label = window.label();
  auto grant = [&app, label, respond](const std::string& p) {
    // Only for a window that is still there: grants go with their window.
    if (!app.window(label)) return respond(Reply::resolve(nullptr));
    app.files().grant_write(label, p);
    respond(Reply::resolve(p));
  };
  if (extended.empty()) {
    grant(path);
    return;
  }
  struct stat st;
  if (lstat(extended.c_str(), &st) != 0) {
    grant(extended);
    return;
  }
  confirm_replace(app, window, extended, [grant, respond, extended](bool yes) {
    if (yes) grant(extended);
    else respond(Reply::resolve(nullptr));
  });
}

void dialog_call(App& app, ShellWindow& window, bool save, const DialogOptions& options,
                 Responder respond) {
  const std::string label = window.label();
  if (auto answer = preset(app)) {
    if (answer->is_object() && answer->contains("error")) {
      const json& e = (*answer)["error"];
      respond(Reply::reject(e.is_string() ? e.get<std::string>() : e.dump()));
    } else if (save && answer->is_object() && answer->contains("path") &&
               (*answer)["path"].is_string()) {
      // The test's answer given a number of seconds after the dialog showed.
      const json& after = (*answer)["afterSeconds"];
      const gint64 waited = after.is_number() ? static_cast<gint64>(after.get<double>() * G_USEC_PER_SEC) : 0;
      if (waited > kSaveDialogWaitUs) return respond(Reply::resolve(nullptr));
      finish_save(app, window, (*answer)["path"].get<std::string>(), options.filters,
                  std::move(respond));
    } else if (save && answer->is_string()) {
      finish_save(app, window, answer->get<std::string>(), options.filters, std::move(respond));
    } else {
      if (answer->is_string()) app.files().grant_read(label, answer->get<std::string>());
      if (answer->is_array()) {
        for (const auto& p : *answer) {
          if (p.is_string()) app.files().grant_read(label, p.get<std::string>());
        }
      }
      respond(Reply::resolve(*answer));
    }
    return;
  }
  const bool multiple = !save && options.multiple;
  // Title and buttons are GTK's own, in the desktop's language.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, window.gtk_window(),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, multiple);
  add_filters(fc, options.filters);
  // The documents folder, not the working folder, unless the page names one.
  const std::string folder =
      dialog_start_folder(options.default_path, documents_folder(), [](const std::string& p) {
        return g_file_test(p.c_str(), G_FILE_TEST_IS_DIR) != FALSE;
      });
  gtk_file_chooser_set_current_folder(fc, folder.c_str());
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    const auto name = last_component(options.default_path.value_or(""));
    if (name) gtk_file_chooser_set_current_name(fc, name->c_str());
  }
  struct Pending {
    App* app;
    std::string label;
    bool save;
    bool multiple;
    std::vector<FileFilter> filters;
    gint64 shown_at;
    Responder respond;
  };
  window.keep_dialog(G_OBJECT(chooser));
  carry(G_OBJECT(chooser), new Pending{&app, label, save, multiple, options.filters,
                                       g_get_monotonic_time(), std::move(respond)});
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
                     auto p = take_carried<Pending>(G_OBJECT(d));
                     if (!p) return;
                     std::vector<std::string> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       for (GSList* f = files; f; f = f->next) {
                         paths.emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     ShellWindow* w = p->app->window(p->label);
                     if (w) w->forget_dialog(G_OBJECT(d));
                     g_object_unref(d);
                     // Nothing for a window that is gone, nor after the page
                     // stopped waiting for a save target.
                     const bool late = p->save && g_get_monotonic_time() - p->shown_at > kSaveDialogWaitUs;
                     if (paths.empty() || !w || late) {
                       p->respond(Reply::resolve(nullptr));
                       return;
                     }
                     if (p->save) {
                       finish_save(*p->app, *w, paths[0], p->filters, p->respond);
                       return;
                     }
                     for (const auto& path : paths) p->app->files().grant_read(p->label, path);
                     if (p->multiple) p->respond(Reply::resolve(paths));
                     else p->respond(Reply::resolve(paths[0]));
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::string download_dir() {
  return download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

Result<Nothing> write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Result<Nothing>::failure(n == 0 ? "failed to write whole buffer" : os_error_text(errno));
    done += static_cast<std::size_t>(n);
  }
  return Result<Nothing>::success({});
}

Reply read_file(const FileAccess& files, const std::string& window, const std::string& path) {
  const std::string failed = "Datei nicht lesbar (" + path + "): ";
  const auto opened = files.open_read(window, path);
  if (opened.refused) return Reply::reject(*opened.refused);
  if (opened.not_regular) return Reply::reject(failed + kNotRegular);
  if (opened.fd < 0) return Reply::reject(failed + os_error_text(opened.error));
  WholeFile read = read_whole_file(opened.fd);
  close(opened.fd);
  if (read.too_large) return Reply::reject(failed + too_large_text(read.too_large));
  if (read.not_regular) return Reply::reject(failed + kNotRegular);
  if (!read.bytes) return Reply::reject(failed + os_error_text(read.error));
  return Reply::resolve(base64_encode(*read.bytes));
}

Reply write_file(const FileAccess& files, const std::string& window, const std::string& path,
                 const std::string& b64, const std::string& base_dir) {
  auto decoded = base64_decode_strict(b64);
  if (!decoded.ok) return Reply::reject("Base64-Decoding fehlgeschlagen: " + decoded.reason);
  const std::string failed = "Datei nicht schreibbar (" + path + "): ";
  if (base_dir.empty()) {
    // A failed write leaves the old file as it was.
    const auto replaced = files.replace(window, path, decoded.bytes);
    if (replaced.refused) return Reply::reject(*replaced.refused);
    if (replaced.not_regular) return Reply::reject(failed + kNotRegular);
    if (replaced.error) return Reply::reject(failed + os_error_text(replaced.error));
    return Reply::resolve(nullptr);
  }
  if (base_dir != "Download") return Reply::reject("Basisordner nicht unterstuetzt: " + base_dir);
  // Only a new, visible file directly in the download folder; nothing there
  // is replaced.
  if (auto refused = download_name_refusal(path)) return Reply::reject(*refused);
  const std::string dir = download_dir();
  g_mkdir_with_parents(dir.c_str(), 0755);
  const int fd = open((dir + "/" + path).c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return Reply::reject("Im Download-Ordner gibt es " + path + " schon");
  if (fd < 0) return Reply::reject(failed + os_error_text(errno));
  auto written = write_all(fd, decoded.bytes);
  const int closed = close(fd);
  if (written.ok() && closed != 0) written = Result<Nothing>::failure(os_error_text(errno));
  if (!written.ok()) {
    // No half file stays behind under the user's name.
    unlink((dir + "/" + path).c_str());
    return Reply::reject(failed + written.error());
  }
  return Reply::resolve(nullptr);
}

}  // namespace

void call_component(App& app, ShellWindow& window, const std::string& name, const json& args,
                    Responder respond) {
  const Arguments a("plugin:" + name, args);
  if (name == "dialog|open" || name == "dialog|save") {
    auto options = read_dialog_options("plugin:" + name, args);
    if (!options.ok()) return respond(Reply::reject(options.error()));
    dialog_call(app, window, name == "dialog|save", options.value(), std::move(respond));
    return;
  }
  if (name == "updater|check") {
    // This build lists no endpoints: the updater cannot be made, and nothing
    // is contacted.
    auto updater = make_updater(app.updater_settings());
    if (!updater.ok()) return respond(Reply::reject(updater.error()));
    auto reply = std::make_shared<Reply>();
    app.pool().submit(
        [reply, u = updater.value()] {
          auto offered = u->check();
          *reply = offered.ok() ? Reply::resolve(offered.value()) : Reply::reject(offered.error());
        },
        [reply, respond](BlockingPool::Outcome o) {
          respond(o.completed ? *reply : Reply::reject("Task-Fehler: " + o.failure));
        });
    return;
  }
  if (name == "fs|read_file") {
    auto path = a.string("path");
    if (!path.ok()) return respond(Reply::reject(path.error()));
    const FileAccess& files = app.files();
    auto reply = std::make_shared<Reply>();
    app.pool().submit([reply, &files, w = window.label(), p = path.value()] {
                        *reply = read_file(files, w, p);
                      },
                      [reply, respond](BlockingPool::Outcome o) {
                        respond(o.completed ? *reply : Reply::reject("Task-Fehler: " + o.failure));
                      });
    return;
  }
  if (name == "fs|write_file") {
    auto path = a.string("path");
    if (!path.ok()) return respond(Reply::reject(path.error()));
    auto data = a.string("data");
    if (!data.ok()) return respond(Reply::reject(data.error()));
    std::string base;
    if (args.contains("baseDir") && !args["baseDir"].is_null()) {
      auto given = a.string("baseDir");
      if (!given.ok()) return respond(Reply::reject(given.error()));
      base = given.value();
    }
    const FileAccess& files = app.files();
    auto reply = std::make_shared<Reply>();
    app.pool().submit(
        [reply, &files, w = window.label(), p = path.value(), d = std::move(data.value()), base] {
          *reply = write_file(files, w, p, d, base);
        },
        [reply, respond](BlockingPool::Outcome o) {
          respond(o.completed ? *reply : Reply::reject("Task-Fehler: " + o.failure));
        });
    return;
  }
  if (name == "path|cache_dir") {
    const std::string dir = app.files().cache_dir();
    if (dir.empty()) return respond(Reply::reject("kein Cache-Ordner bekannt"));
    g_mkdir_with_parents(dir.c_str(), 0700);
    return respond(Reply::resolve(dir));
  }
  GtkWindow* w = window.gtk_window();
  if (name == "window|close") {
    gtk_window_close(w);
    return respond(Reply::resolve(nullptr));
  }
  if (name == "window|minimize") {
    gtk_window_iconify(w);
    return respond(Reply::resolve(nullptr));
  }
  if (name == "window|toggle_maximize") {
    if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
    else gtk_window_maximize(w);
    return respond(Reply::resolve(nullptr));
  }
  if (name == "window|start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w)));
    gint x = 0, y = 0;
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
      gdk_device_get_position(pointer, nullptr, &x, &y);
    }
    gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
    return respond(Reply::resolve(nullptr));
  }
  if (name == "window|is_fullscreen") return respond(Reply::resolve(window.fullscreen()));
  respond(Reply::reject(command_not_found_text("plugin:" + name)));
}

}  // namespace vexa3d
