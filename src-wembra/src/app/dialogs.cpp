/*
 * Shows GTK's file panels and the replace question without blocking: a call puts up the dialog and
 * returns, and the response handler goes on from a Pending record attached to the dialog. Taking
 * that record off marks the dialog as answered. A save runs from dialog_call to finish_save,
 * through ask_replace when the extended name exists, and only then gets its write grant. Windows
 * are looked up again by label after a file panel, since they can close while it is open.
 */
#include "app/dialogs.h"

#include <sys/stat.h>

#include <functional>
#include <memory>

#include "app/application.h"
#include "text/ascii.h"
#include "text/path_text.h"

namespace vexa3d {

namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Patterns are case-sensitive; match any case of the extension.
      std::string pattern = "*.";
      for (char c : ext) {
        const char lo = ascii_lower(c);
        const char up = ascii_upper(c);
        // A character without a second case stands for itself: "mp3" becomes "*.[mM][pP]3".
        pattern += lo == up ? std::string(1, c) : std::string("[") + lo + up + "]";
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    // The chooser takes over the filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Where the dialogs start: the user's documents folder, else the home folder.
std::string documents_folder() {
  const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // The lookup gives null when no documents folder is configured, and a configured one may have
  // been deleted.
  if (d && d[0] == '/' && g_file_test(d, G_FILE_TEST_IS_DIR)) return d;
  return g_get_home_dir();
}

// Frees what a dialog carries with the dialog, answered or not.
template <class T>
void carry(GObject* dialog, T* data) {
  // One key means one record per dialog; setting a second would delete the first.
  g_object_set_data_full(dialog, kDialogPendingKey, data,
                         [](gpointer p) { delete static_cast<T*>(p); });
}
template <class T>
std::unique_ptr<T> take_carried(GObject* dialog) {
  // Stealing skips the delete function set in carry, so the record has one owner again. A second
  // call finds nothing and returns null.
  return std::unique_ptr<T>(static_cast<T*>(g_object_steal_data(dialog, kDialogPendingKey)));
}

}  // namespace

void ask_replace(App& app, ShellWindow& window, const std::string& question,
                 const std::string& detail, std::function<void(bool)> then) {
  if (DialogStandIn* stand_in = app.dialog_stand_in()) {
    if (auto yes = stand_in->confirm_replace()) return then(*yes);
  }
  GtkWidget* d = gtk_message_dialog_new(
      window.gtk_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", question.c_str());
  if (!detail.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", detail.c_str());
  struct Pending {
    ShellWindow* window;
    std::function<void(bool)> then;
  };
  // GTK drops its own reference when the dialog is destroyed; this one keeps the object valid
  // until the handler's unref.
  g_object_ref(d);
  window.keep_dialog(G_OBJECT(d));
  carry(G_OBJECT(d), new Pending{&window, std::move(then)});
  g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer) {
                     auto p = take_carried<Pending>(G_OBJECT(dialog));
                     if (!p) return;
                     p->window->forget_dialog(G_OBJECT(dialog));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     g_object_unref(dialog);
                     // Runs last, when the dialog is already gone, so it may open another one.
                     // Closing the question gives a different response and counts as no.
                     p->then(response == GTK_RESPONSE_YES);
                   }),
                   nullptr);
  gtk_widget_show(d);
}

namespace {

// Asks before a file is replaced that the user did not name exactly.
void confirm_replace(App& app, ShellWindow& window, const std::string& path,
                     std::function<void(bool)> then) {
  const std::string name = last_component(path).value_or(path);
  ask_replace(app, window, "\u201E" + name + "\u201C gibt es schon. Ersetzen?", "", std::move(then));
}

}  // namespace

void finish_save(App& app, ShellWindow& window, const std::string& path,
                 const std::vector<FileFilter>& filters, Responder respond) {
  const std::string extended = with_filter_extension(path, filters);
  const std::string label = window.label();
  // Holds the label and not the window, because the answer to the replace question can come after
  // the window has closed.
  auto grant = [&app, label, respond](const std::string& p) {
    // Only for a window that is still there: grants go with their window.
    if (!app.window(label)) return respond(Reply::resolve(nullptr));
    app.files().grant_write(label, p);
    respond(Reply::resolve(p));
  };
  // Without an extended name the picked path stands, and the save panel has already asked about
  // overwriting exactly that one.
  if (extended.empty()) {
    grant(path);
    return;
  }
  struct stat st;
  // lstat looks at the name itself, so a symbolic link counts as existing even when its target is
  // missing.
  if (lstat(extended.c_str(), &st) != 0) {
    grant(extended);
    return;
  }
  // A no is answered with null, just like a cancelled panel.
  confirm_replace(app, window, extended, [grant, respond, extended](bool yes) {
    if (yes) grant(extended);
    else respond(Reply::resolve(nullptr));
  });
}

void dialog_call(App& app, ShellWindow& window, bool save, const DialogOptions& options,
                 Responder respond) {
  const std::string label = window.label();
  if (DialogStandIn* stand_in = app.dialog_stand_in()) {
    // The responder goes in by reference: on false it must still be usable for the real panel
    // below.
    if (stand_in->file_dialog(app, window, save, options, respond)) return;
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
    // This covers the name as the user typed it; a name that only arises by adding the extension
    // is checked in finish_save.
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
    // Monotonic time, so setting the system clock does not shorten or stretch the wait.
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
                     // Any other response leaves the list empty, which is answered with null
                     // below.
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
                     // Drops the reference from creation; the dialog must not be used after this.
                     // The record was taken off before and stays valid.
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
                     // Grants come before the answer, so the page can read a file as soon as it
                     // hears its path.
                     for (const auto& path : paths) p->app->files().grant_read(p->label, path);
                     // The answer's shape follows the option and not the count: with multiple set,
                     // a single file still comes as a list.
                     if (p->multiple) p->respond(Reply::resolve(paths));
                     else p->respond(Reply::resolve(paths[0]));
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace vexa3d
