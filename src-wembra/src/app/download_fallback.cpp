#include "app/download_fallback.h"

#include <glib/gstdio.h>

#include "app/application.h"
#include "lib/download_folder.h"
#include "text/path_text.h"
#include "text/utf8.h"

namespace vexa3d {

namespace {

// What a download of WebKit's own was asked to be called, and what it got.
struct DownloadNames {
  App* app;
  std::string wanted;
  std::string given;
  bool failed = false;
};

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const std::string dir = download_dir();
  g_mkdir_with_parents(dir.c_str(), 0755);
  // Only a plain name directly in the folder, whatever the server suggests.
  std::string name = last_component(suggested ? suggested : "").value_or("");
  if (download_name_refusal(name)) name = "download";
  // Both are kept: a name that is taken gets the next free number.
  const std::string given = free_name_in(dir, name);
  gchar* uri = g_filename_to_uri((dir + "/" + given).c_str(), nullptr, nullptr);
  if (!uri) return FALSE;
  webkit_download_set_destination(download, uri);
  g_free(uri);
  auto* names = new DownloadNames{static_cast<App*>(data), name, given};
  g_object_set_data_full(G_OBJECT(download), "vexa3d-names", names,
                         [](gpointer p) { delete static_cast<DownloadNames*>(p); });
  return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
  auto* names = static_cast<DownloadNames*>(g_object_get_data(G_OBJECT(download), "vexa3d-names"));
  if (!names) return;
  names->failed = true;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  names->app->message_box("Download von „" + utf8_lossy(names->wanted) + "“ fehlgeschlagen: " +
                          utf8_lossy(error ? error->message : "unbekannter Fehler"));
}

// Said only when the download did not get the name the page gave it.
void on_download_finished(WebKitDownload* download, gpointer) {
  auto* names = static_cast<DownloadNames*>(g_object_get_data(G_OBJECT(download), "vexa3d-names"));
  if (!names || names->failed || names->given == names->wanted) return;
  names->app->message_box("Gespeichert im Download-Ordner als „" + utf8_lossy(names->given) + "“ (" +
                          utf8_lossy(names->wanted) + " gab es dort schon)");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer app) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), app);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

}  // namespace

std::string download_dir() {
  return download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

Reply save_download(const std::string& name, const std::string& bytes) {
  const auto saved = save_in_download_folder(download_dir(), name, bytes);
  // The page is told the name the file got: another number when the name
  // was taken.
  return saved.ok() ? Reply::resolve(saved.value()) : Reply::reject(saved.error());
}

void follow_download_rule(App& app) {
  g_signal_connect(app.web_context(), "download-started", G_CALLBACK(on_download_started), &app);
  app.pool().submit([dir = download_dir()] { remove_stale_save_temps(dir); },
                    [](BlockingPool::Outcome) {});
}

}  // namespace vexa3d
