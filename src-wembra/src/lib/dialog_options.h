// The options of the page's open and save dialogs, each read with its type
// checked, so that a malformed call is a rejection and nothing else.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.h"

namespace vexa3d {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  bool multiple = false;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

// `args` is the call's argument object with its optional "options" object:
// {multiple: boolean, defaultPath: string, filters: [{name: string,
// extensions: [string]}]}. A missing or null value takes its default;
// anything of another type is refused with the invalid-arguments text.
Result<DialogOptions> read_dialog_options(const std::string& command, const nlohmann::json& args);

// The folder a dialog starts in: the one the page names (the default path
// itself when it is a folder, else its folder), when that exists; otherwise
// the user's documents folder. `is_folder` tells whether a path is one.
std::string dialog_start_folder(const std::optional<std::string>& default_path,
                                const std::string& documents,
                                const std::function<bool(const std::string&)>& is_folder);

// The save dialog's answer with the single filter's extension appended when
// it lacks it ("" when there is nothing to append).
std::string with_filter_extension(const std::string& path, const std::vector<FileFilter>& filters);

}  // namespace vexa3d
