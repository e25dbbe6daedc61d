// The four mobile-bridge commands as the desktop answers them.
#include "lib/command_table.h"

namespace vexa3d {

// Registers one handler per command name. A handler answers with a finished reply, or with a
// function that produces the reply when it is run.
void add_android_commands(CommandTable& table) {
  table["vexa_android_take_opened_file"] = [](ShellServices&, const Arguments&,
                                              const std::string&) {
    return CommandStep::now(Reply::resolve(nullptr));
  };

  table["android_copy_file_to_uri"] = [](ShellServices& s, const Arguments& a,
                                         const std::string&) {
    // Arguments are read before the plugin is looked up, so a bad argument is reported even where
    // no plugin exists. If both are bad, the caller hears only about "src".
    auto src = a.string("src");
    if (!src.ok()) return CommandStep::now(Reply::reject(src.error()));
    auto dest = a.string("dest");
    if (!dest.ok()) return CommandStep::now(Reply::reject(dest.error()));
    if (!s.android.plugin_handle()) return CommandStep::now(Reply::reject(kPluginMissing));
    // Only a mobile build registers a plugin; the desktop copies nothing.
    return CommandStep::later([] { return Reply::resolve(0); });
  };

  table["android_app_to_background"] = [](ShellServices&, const Arguments&, const std::string&) {
    return CommandStep::now(Reply::resolve(nullptr));
  };

  table["android_toggle_split_screen"] = [](ShellServices&, const Arguments&,
                                            const std::string&) {
    // The reply is a boolean here, not the null of the background command.
    return CommandStep::now(Reply::resolve(false));
  };
}

}  // namespace vexa3d
