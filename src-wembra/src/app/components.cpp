#include "app/components.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "app/application.h"
#include "lib/arguments.h"
#include "text/base64.h"
#include "text/os_error.h"
#include "text/path_text.h"

namespace vexa3d {

namespace {

using nlohmann::json;

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool ends_with_ci(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == lower(tail);
}

void add_filters(GtkFileChooser* chooser, const json& filters) {
  if (!filters.is_array()) return;
  for (const auto& f : filters) {
    if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.value("name", std::string()).c_str());
    for (const auto& ext : f["extensions"]) {
      if (!ext.is_string()) continue;
      // Patterns are case-sensitive; match any case of the extension.
      std::string pattern = "*.";
      for (char c : ext.get<std::string>()) {
        const char lo = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        pattern += lo == up ? std::string(1, c) : std::string("[") + lo + up + "]";
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The next preset answer of the test hook, if any.
std::optional<json> preset(App& app) {
  auto& q = app.preset_answers();
  if (q.empty()) return std::nullopt;
  json v = std::move(q.front());
  q.pop_front();
  return v;
}

// Asks before a file is replaced that the user did not name exactly.
void confirm_replace(App& app, ShellWindow& window, const std::string& path,
                     std::function<void(bool)> then) {
  if (auto v = preset(app)) {
    then(v->is_boolean() && v->get<bool>());
    return;
  }
  const std::string name = last_component(path).value_or(path);
  GtkWidget* d = gtk_message_dialog_new(window.gtk_window(), GTK_DIALOG_MODAL,
                                        GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                        "\u201E%s\u201C gibt es schon. Ersetzen?", name.c_str());
  auto* cb = new std::function<void(bool)>(std::move(then));
  g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer p) {
                     std::unique_ptr<std::function<void(bool)>> f(
                         static_cast<std::function<void(bool)>*>(p));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     (*f)(response == GTK_RESPONSE_YES);
                   }),
                   cb);
  gtk_widget_show(d);
}

void finish_save(App& app, ShellWindow& window, std::string path, const json& filters,
                 Responder respond) {
  const std::string extended = with_filter_extension(path, filters);
  auto grant = [&app, respond](const std::string& p) {
    app.files().grant_write(p);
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

void dialog_call(App& app, ShellWindow& window, bool save, const json& options,
                 Responder respond) {
  const json filters = options.value("filters", json::array());
  if (auto answer = preset(app)) {
    if (answer->is_object() && answer->contains("error")) {
      respond(Reply::reject(answer->value("error", std::string())));
    } else if (save && answer->is_string()) {
      finish_save(app, window, answer->get<std::string>(), filters, std::move(respond));
    } else {
      if (answer->is_string()) app.files().grant_read(answer->get<std::string>());
      if (answer->is_array()) {
        for (const auto& p : *answer) {
          if (p.is_string()) app.files().grant_read(p.get<std::string>());
        }
      }
      respond(Reply::resolve(*answer));
    }
    return;
  }
  const bool multiple = !save && options.value("multiple", false);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      save ? "Speichern" : "Öffnen", window.gtk_window(),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      save ? "_Speichern" : "_Öffnen", "_Abbrechen");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, multiple);
  add_filters(fc, filters);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    const auto name = last_component(options.value("defaultPath", std::string()));
    if (name) gtk_file_chooser_set_current_name(fc, name->c_str());
  }
  struct Pending {
    App* app;
    ShellWindow* window;
    std::string label;
    bool save;
    bool multiple;
    json filters;
    Responder respond;
  };
  auto* p = new Pending{&app, &window, window.label(), save, multiple, filters, std::move(respond)};
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                     std::vector<std::string> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       for (GSList* f = files; f; f = f->next) {
                         paths.emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     g_object_unref(d);
                     if (paths.empty()) {
                       p->respond(Reply::resolve(nullptr));
                       return;
                     }
                     if (p->save) {
                       // The window may have closed while the dialog was open.
                       ShellWindow* w = p->app->window(p->label);
                       if (!w) {
                         p->app->files().grant_write(paths[0]);
                         p->respond(Reply::resolve(paths[0]));
                         return;
                       }
                       finish_save(*p->app, *w, paths[0], p->filters, p->respond);
                       return;
                     }
                     for (const auto& path : paths) p->app->files().grant_read(path);
                     if (p->multiple) p->respond(Reply::resolve(paths));
                     else p->respond(Reply::resolve(paths[0]));
                   }),
                   p);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::string download_dir() {
  const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (d && d[0] == '/') return d;
  return std::string(g_get_home_dir()) + "/Downloads";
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

Reply read_file(const FileAccess& files, const std::string& path) {
  const auto opened = files.open_read(path, O_NONBLOCK);
  if (opened.refused) return Reply::reject(*opened.refused);
  const std::string failed = "Datei nicht lesbar (" + path + "): ";
  if (opened.fd < 0) return Reply::reject(failed + os_error_text(opened.error));
  struct stat st;
  if (fstat(opened.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(opened.fd);
    return Reply::reject(failed + "keine normale Datei");
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(opened.fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(opened.fd);
      return Reply::reject(failed + os_error_text(err));
    }
    break;
  }
  close(opened.fd);
  return Reply::resolve(base64_encode(bytes));
}

Reply write_file(const FileAccess& files, const std::string& path, const std::string& b64,
                 const std::string& base_dir) {
  auto decoded = base64_decode_strict(b64);
  if (!decoded.ok) return Reply::reject("Base64-Decoding fehlgeschlagen: " + decoded.reason);
  const std::string failed = "Datei nicht schreibbar (" + path + "): ";
  int fd = -1;
  if (base_dir == "Download") {
    // Only a new file directly in the download folder; nothing there is replaced.
    if (path.empty() || path == "." || path == ".." || path.find('/') != std::string::npos ||
        path.find('\0') != std::string::npos) {
      return Reply::reject("Ungueltiger Dateiname fuer den Download-Ordner: " + path);
    }
    const std::string dir = download_dir();
    g_mkdir_with_parents(dir.c_str(), 0755);
    fd = open((dir + "/" + path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
              0666);
    if (fd < 0 && errno == EEXIST) {
      return Reply::reject("Im Download-Ordner gibt es " + path + " schon");
    }
    if (fd < 0) return Reply::reject(failed + os_error_text(errno));
  } else if (base_dir.empty()) {
    const auto opened = files.open_write(path, true);
    if (opened.refused) return Reply::reject(*opened.refused);
    if (opened.fd < 0) return Reply::reject(failed + os_error_text(opened.error));
    fd = opened.fd;
  } else {
    return Reply::reject("Basisordner nicht unterstuetzt: " + base_dir);
  }
  auto written = write_all(fd, decoded.bytes);
  close(fd);
  if (!written.ok()) return Reply::reject(failed + written.error());
  return Reply::resolve(nullptr);
}

}  // namespace

std::string with_filter_extension(const std::string& path, const json& filters) {
  if (!filters.is_array() || filters.size() != 1) return {};
  const json& f = filters[0];
  if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array() ||
      f["extensions"].size() != 1 || !f["extensions"][0].is_string()) {
    return {};
  }
  const std::string ext = f["extensions"][0].get<std::string>();
  if (ext.empty() || path.empty() || ends_with_ci(path, "." + ext)) return {};
  return path + "." + ext;
}

void call_component(App& app, ShellWindow& window, const std::string& name, const json& args,
                    Responder respond) {
  const Arguments a("plugin:" + name, args);
  const json options =
      args.is_object() && args.contains("options") && args["options"].is_object()
          ? args["options"]
          : json::object();
  if (name == "dialog|open" || name == "dialog|save") {
    dialog_call(app, window, name == "dialog|save", options, std::move(respond));
    return;
  }
  if (name == "fs|read_file") {
    auto path = a.string("path");
    if (!path.ok()) return respond(Reply::reject(path.error()));
    const FileAccess& files = app.files();
    auto reply = std::make_shared<Reply>();
    app.pool().submit([reply, &files, p = path.value()] { *reply = read_file(files, p); },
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
    const std::string base = args.is_object() && args.contains("baseDir") && args["baseDir"].is_string()
                                 ? args["baseDir"].get<std::string>()
                                 : "";
    const FileAccess& files = app.files();
    auto reply = std::make_shared<Reply>();
    app.pool().submit(
        [reply, &files, p = path.value(), d = std::move(data.value()), base] {
          *reply = write_file(files, p, d, base);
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
