// The file-system component: whole-file read and write of what the user
// picked, and new files in the download folder.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lib/reply.h"

namespace vexa3d {

class App;
class ShellWindow;

// "fs|read_file" and "fs|write_file"; the file work runs on the pool.
void read_file_call(App& app, ShellWindow& window, const nlohmann::json& args, Responder respond);
// "fs|read_file_url": the same file and bound as "fs|read_file", answered
// with {"url", "size"}: the address under the app's origin that serves the
// bytes once, to this window's page.
void read_file_url_call(App& app, ShellWindow& window, const nlohmann::json& args, Responder respond);
void write_file_call(App& app, ShellWindow& window, const nlohmann::json& args, Responder respond);
// "fs|write_file_part": {path, offset, data, last, baseDir?}, a large write
// in parts of the bridge's size; answers the bytes received, and writes the
// file as "fs|write_file" does once the last part has come.
void write_file_part_call(App& app, ShellWindow& window, const nlohmann::json& args,
                          Responder respond);

}  // namespace vexa3d
