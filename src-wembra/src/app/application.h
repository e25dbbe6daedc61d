// The running application on GTK: windows by label, the page's calls, the
// hand-over of documents and the hooks.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/dialogs.h"
#include "app/main_thread.h"
#include "app/shell_window.h"
#include "documents/open_files.h"
#include "lib/blocking_pool.h"
#include "lib/command_table.h"
#include "lib/file_access.h"
#include "lib/file_handles.h"
#include "lib/write_parts.h"
#include "setup/setup_hook.h"
#include "vexa_android/vexa_android.h"

namespace vexa3d {

class App : public ShellHost, public WindowHost, public SetupSteps {
 public:
  App(GtkApplication* gtk_app, AppContext context, std::vector<std::string> argv);
  ~App() override;

  // The first ready event: main, then the set-up hook.
  void on_first_ready();
  void present_main();
  // The open-documents event.
  void on_open(const std::vector<OpenFiles::Handed>& documents);

  ShellWindow* window(const std::string& label);
  std::vector<ShellWindow*> windows();
  ShellWindow* create_window(const WindowSettings& wanted, std::string* error);
  void window_closed(ShellWindow* window);

  // From a window's page. A command may move its texts out of `args`.
  void page_load_event(ShellWindow& window, WebKitLoadEvent event);
  void page_call(ShellWindow& window, const std::string& name, nlohmann::json& args,
                 Responder respond);
  void alert(const std::string& text);

  // ShellHost
  WindowOps* window_ops(const std::string& label) override;
  std::optional<nlohmann::json> take_opened_file(const std::string& label) override;

  // WindowHost
  bool window_exists(const std::string& label) override;
  std::size_t window_count() override { return windows_.size(); }
  std::optional<std::string> window_title(const std::string& label) override;
  std::optional<std::string> create_document_window(const std::string& label,
                                                    const std::string& title) override;
  std::optional<std::string> emit_open_file(const std::string& label,
                                            const OpenedFile& file) override;
  void message_box(const std::string& text) override;
  void document_opened(const std::string& label, const std::string& path,
                       const FileVersion& version) override;
  void log_line(const std::string& line) override;
  void off_main(std::function<void()> work, std::function<void()> then) override;

  // SetupSteps
  void start_update_thread() override;
  void open_file_in_app(const std::string& path) override;
  bool main_exists() override;
  void set_main_seen() override;
  void install_main_strip() override;

  // Test hook: who answers the dialogs instead of the user (none: the
  // dialogs show), and what was shown.
  DialogStandIn* dialog_stand_in() const { return dialog_stand_in_.get(); }
  void set_dialog_stand_in(std::unique_ptr<DialogStandIn> s) { dialog_stand_in_ = std::move(s); }
  const std::vector<std::string>& shown_messages() const { return shown_messages_; }
  const std::vector<std::string>& shown_alerts() const { return shown_alerts_; }
  GtkApplication* gtk_app() const { return gtk_app_; }
  FileAccess& files() { return files_; }
  FileHandles& file_handles() { return file_handles_; }
  WriteParts& write_parts() { return write_parts_; }
  BlockingPool& pool() { return pool_; }
  WebKitWebContext* web_context() const { return web_context_; }
  const UpdaterSettings& updater_settings() const { return context_.updater; }

 private:
  // What the page of `label` gets for a document: its name and size, and
  // the address under the app's origin that serves its text once.
  Result<nlohmann::json> document_record(const std::string& label, const OpenedFile& file);
  // A message beside the windows, answered with OK.
  void show_info(const std::string& text, const std::string& title);
  // The picked file behind a handle, for the app's own page in `view` when
  // the handle was made for that view's window.
  std::optional<FileHandles::Entry> take_file_handle(WebKitWebView* view, const std::string& token);

  GtkApplication* gtk_app_;
  AppContext context_;
  std::vector<std::string> argv_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
  bool ready_seen_ = false;
  FileAccess files_;
  FileHandles file_handles_;
  WriteParts write_parts_;
  VexaAndroid android_;
  BlockingPool pool_;
  OpenFiles open_files_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::unique_ptr<DialogStandIn> dialog_stand_in_;
  std::vector<std::string> shown_messages_;
  std::vector<std::string> shown_alerts_;
};


}  // namespace vexa3d
