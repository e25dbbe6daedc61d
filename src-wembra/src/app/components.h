// The dialog, file-system, path and window components the page calls as
// "plugin:<component>|<command>".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lib/reply.h"

namespace vexa3d {

class App;
class ShellWindow;

// `name` is "<component>|<command>". File access goes only to what the user
// picked in one of this window's dialogs, the cache folder, and new files in
// the download folder.
void call_component(App& app, ShellWindow& window, const std::string& name,
                    const nlohmann::json& args, Responder respond);

}  // namespace vexa3d
