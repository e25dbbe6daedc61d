/*
 * Matches the call's name against the known commands and hands the responder to the one handler
 * that takes it. Dialog options and the updater are prepared here, file calls go on with their
 * arguments still unread, and what begins with "window|" is offered to the window. A name that
 * nothing takes is rejected as not found.
 */
#include "app/components.h"

#include "app/application.h"
#include "app/dialogs.h"
#include "app/file_component.h"
#include "app/window_component.h"
#include "lib/arguments.h"
#include "lib/command_table.h"
#include "lib/dialog_options.h"
#include "update/update_check.h"

namespace vexa3d {

void call_component(App& app, ShellWindow& window, const std::string& name,
                    const nlohmann::json& args, Responder respond) {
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
    // The job copies the updater, since it can still run after this function has returned.
    answer_from_pool(app.pool(),
                     [u = updater.value()] {
                       auto offered = u->check();
                       return offered.ok() ? Reply::resolve(offered.value()) : Reply::reject(offered.error());
                     },
                     std::move(respond));
    return;
  }
  if (name == "fs|read_file_url") return read_file_url_call(app, window, args, std::move(respond));
  if (name == "fs|write_file") return write_file_call(app, window, args, std::move(respond));
  if (name == "fs|write_file_part") {
    return write_file_part_call(app, window, args, std::move(respond));
  }
  if (name == "path|cache_dir") {
    const std::string dir = app.files().cache_dir();
    if (dir.empty()) return respond(Reply::reject("kein Cache-Ordner bekannt"));
    // Missing parents are created too; 0700 keeps new folders to the user.
    g_mkdir_with_parents(dir.c_str(), 0700);
    return respond(Reply::resolve(dir));
  }
  const std::string window_prefix = "window|";
  // The responder is not moved here: when the window does not know the command, the rejection
  // below still needs it.
  if (name.compare(0, window_prefix.size(), window_prefix) == 0 &&
      window_call(window, name.substr(window_prefix.size()), respond)) {
    return;
  }
  respond(Reply::reject(command_not_found_text("plugin:" + name)));
}

}  // namespace vexa3d
