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
// picked in a dialog, the cache folder, and new files in the download folder.
void call_component(App& app, ShellWindow& window, const std::string& name,
                    const nlohmann::json& args, Responder respond);

// The save dialog's answer with the single filter's extension appended when
// it lacks it ("" when there is nothing to append).
std::string with_filter_extension(const std::string& path, const nlohmann::json& filters);

}  // namespace vexa3d
