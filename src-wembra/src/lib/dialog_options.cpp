/*
 * Decodes the options of a file dialog and works out the paths around it: the folder to start in
 * and the name to save under. read_dialog_options() goes from the outer object inwards and stops
 * at the first value of a wrong type, whose key goes into the rejection. The default path and
 * filters it returns have the form the two path helpers take.
 */
#include "lib/dialog_options.h"

#include "lib/arguments.h"
#include "text/ascii.h"

namespace vexa3d {

namespace {

using nlohmann::json;
using R = Result<DialogOptions>;

// The value under `key`, or null when it is missing.
const json& member(const json& object, const char* key) {
  // Static, so the returned reference outlives the call; as it is a JSON null, callers treat
  // missing and null alike with one is_null() test.
  static const json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

}  // namespace

Result<DialogOptions> read_dialog_options(const std::string& command, const json& args) {
  const Arguments a(command, args);
  DialogOptions out;
  const json& options = member(args, "options");
  if (options.is_null()) return R::success(out);
  if (!options.is_object()) return R::failure(a.wrong_type("options", options, "Objekt"));

  const json& multiple = member(options, "multiple");
  if (!multiple.is_null()) {
    if (!multiple.is_boolean()) {
      return R::failure(a.wrong_type("options.multiple", multiple, "Boolean"));
    }
    out.multiple = multiple.get<bool>();
  }
  const json& default_path = member(options, "defaultPath");
  if (!default_path.is_null()) {
    if (!default_path.is_string()) {
      return R::failure(a.wrong_type("options.defaultPath", default_path, "Text"));
    }
    out.default_path = default_path.get<std::string>();
  }
  const json& filters = member(options, "filters");
  if (filters.is_null()) return R::success(out);
  if (!filters.is_array()) return R::failure(a.wrong_type("options.filters", filters, "Liste"));
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const json& f = filters[i];
    // Leads to the exact spot: a number as first extension of the second filter is reported under
    // options.filters[1].extensions[0].
    const std::string key = "options.filters[" + std::to_string(i) + "]";
    if (!f.is_object()) return R::failure(a.wrong_type(key.c_str(), f, "Objekt"));
    FileFilter filter;
    const json& name = member(f, "name");
    if (!name.is_null()) {
      if (!name.is_string()) return R::failure(a.wrong_type((key + ".name").c_str(), name, "Text"));
      filter.name = name.get<std::string>();
    }
    const json& extensions = member(f, "extensions");
    if (!extensions.is_null()) {
      if (!extensions.is_array()) {
        return R::failure(a.wrong_type((key + ".extensions").c_str(), extensions, "Liste"));
      }
      for (std::size_t j = 0; j < extensions.size(); ++j) {
        const json& ext = extensions[j];
        if (!ext.is_string()) {
          const std::string k = key + ".extensions[" + std::to_string(j) + "]";
          return R::failure(a.wrong_type(k.c_str(), ext, "Text"));
        }
        filter.extensions.push_back(ext.get<std::string>());
      }
    }
    // A filter without name or extensions is kept with them empty, and still counts in
    // with_filter_extension().
    out.filters.push_back(std::move(filter));
  }
  return R::success(out);
}

std::string dialog_start_folder(const std::optional<std::string>& default_path,
                                const std::string& documents,
                                const std::function<bool(const std::string&)>& is_folder) {
  // A relative path or bare file name leads to the documents folder. Past this line the path
  // starts with a slash, so rfind() below always finds one.
  if (!default_path || default_path->empty() || (*default_path)[0] != '/') return documents;
  const std::string& given = *default_path;
  if (is_folder(given)) return given;
  const auto slash = given.rfind('/');
  // For /a.stl the slash is at 0 and substr would give an empty text, hence the root; /x/a.stl
  // gives /x.
  const std::string parent = slash == 0 ? "/" : given.substr(0, slash);
  return is_folder(parent) ? parent : documents;
}

std::string with_filter_extension(const std::string& path, const std::vector<FileFilter>& filters) {
  // With no extension or several to choose from, nothing is appended.
  if (filters.size() != 1 || filters[0].extensions.size() != 1) return {};
  const std::string& ext = filters[0].extensions[0];
  const std::string tail = "." + ext;
  if (ext.empty() || path.empty()) return {};
  // The size test keeps the subtraction from wrapping. With stl as extension, /x/a.stl gives the
  // empty text, while /x/a.v2 becomes /x/a.v2.stl.
  if (path.size() >= tail.size() && ascii_lower(path.substr(path.size() - tail.size())) == ascii_lower(tail)) {
    return {};
  }
  return path + tail;
}

}  // namespace vexa3d
