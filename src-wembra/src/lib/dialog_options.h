// The options of the page's open and save dialogs, each read with its type
// checked, so that a malformed call is a rejection and nothing else.
#pragma once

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

// The save dialog's answer with the single filter's extension appended when
// it lacks it ("" when there is nothing to append).
std::string with_filter_extension(const std::string& path, const std::vector<FileFilter>& filters);

}  // namespace vexa3d
