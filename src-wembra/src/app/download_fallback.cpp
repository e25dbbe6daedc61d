#include "app/download_fallback.h"

#include <glib/gstdio.h>

#include "app/application.h"
#include "lib/download_folder.h"
#include "text/path_text.h"

namespace vexa3d {

namespace {

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const std::string dir = download_dir();
  g_mkdir_with_parents(dir.c_str(), 0755);
  // Only a plain name directly in the folder, whatever the server suggests.
  std::string name = last_component(suggested ? suggested : "").value_or("");
  if (download_name_refusal(name)) name = "download";
  gchar* uri = g_filename_to_uri((dir + "/" + name).c_str(), nullptr, nullptr);
  if (!uri) return FALSE;
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

std::string download_dir() {
  return download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

Reply save_download(const std::string& name, const std::string& bytes) {
  const auto saved = save_in_download_folder(download_dir(), name, bytes);
  return saved.ok() ? Reply::resolve(nullptr) : Reply::reject(saved.error());
}

void follow_download_rule(App& app) {
  g_signal_connect(app.web_context(), "download-started", G_CALLBACK(on_download_started), nullptr);
  app.pool().submit([dir = download_dir()] { remove_stale_save_temps(dir); },
                    [](BlockingPool::Outcome) {});
}

}  // namespace vexa3d
