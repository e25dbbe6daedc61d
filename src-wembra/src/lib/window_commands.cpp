// set_app_fullscreen and vexa_take_opened_file: main-thread commands that work
// on the calling window.
#include "lib/command_table.h"

namespace vexa3d {

// Both handlers answer at once through CommandStep::now; neither leaves work for later.
void add_window_commands(CommandTable& table) {
  table["set_app_fullscreen"] = [](ShellServices& s, const Arguments& a,
                                   const std::string& label) {
    // The window is looked up before the argument is read, so an unknown label is reported ahead
    // of a bad "enable".
    WindowOps* window = s.host.window_ops(label);
    if (!window) return CommandStep::now(Reply::reject("Fenster " + label + " nicht gefunden"));
    auto enable = a.boolean("enable");
    if (!enable.ok()) return CommandStep::now(Reply::reject(enable.error()));
    // Success carries no value, so the page's call resolves with null.
    return CommandStep::now(reply_from(set_app_fullscreen(*window, enable.value()),
                                       [](Nothing) { return nlohmann::json(nullptr); }));
  };

  table["vexa_take_opened_file"] = [](ShellServices& s, const Arguments&,
                                      const std::string& label) {
    auto record = s.host.take_opened_file(label);
    // Having no record is not an error: the call still resolves, with null.
    return CommandStep::now(Reply::resolve(record ? std::move(*record) : nlohmann::json(nullptr)));
  };
}

}  // namespace vexa3d
