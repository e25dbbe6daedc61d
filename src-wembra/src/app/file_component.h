// The file-system component: reads and whole-file writes of what the user
// picked, and new files in the download folder.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lib/reply.h"

namespace vexa3d {

class App;
class ShellWindow;

// The file work runs on the pool. "fs|read_file_url": a picked file within
// the whole-file bound, answered with {"url", "size"}: the address under the
// app's origin that serves the bytes once, to this window's page (a picked
// file is never read whole into the app, nor sent inside a reply).
void read_file_url_call(App& app, ShellWindow& window, const nlohmann::json& args, Responder respond);
void write_file_call(App& app, ShellWindow& window, const nlohmann::json& args, Responder respond);
// "fs|write_file_part": {path, offset, data, last, baseDir?}, a large write
// in parts of the bridge's size; answers the bytes received, and writes the
// file as "fs|write_file" does once the last part has come.
void write_file_part_call(App& app, ShellWindow& window, const nlohmann::json& args,
                          Responder respond);

}  // namespace vexa3d
