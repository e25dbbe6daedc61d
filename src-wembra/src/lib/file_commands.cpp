// vexa_read_file_chunk, vexa_export_write_chunk, vexa_export_remove.
#include "lib/command_table.h"
#include "lib/export_files.h"
#include "lib/file_chunks.h"

namespace vexa3d {

// Each handler checks its arguments in order and rejects on the first bad one, so a call with both
// path and len missing reports only the path. The file work goes into a closure given to
// CommandStep::later.
void add_file_commands(CommandTable& table) {
  table["vexa_read_file_chunk"] = [](ShellServices& s, const Arguments& a,
                                     const std::string& window) {
    auto path = a.string("path");
    if (!path.ok()) return CommandStep::now(Reply::reject(path.error()));
    auto offset = a.u64("offset");
    if (!offset.ok()) return CommandStep::now(Reply::reject(offset.error()));
    auto len = a.u64("len");
    if (!len.ok()) return CommandStep::now(Reply::reject(len.error()));
    const FileAccess& files = s.files;
    // The closure holds its own copies of the label and the arguments, since `a` and `window` are
    // references that may be gone when it runs. Only FileAccess is held by reference, so it must
    // outlive the closure.
    return CommandStep::later([&files, window, p = path.value(), o = offset.value(),
                               l = len.value()] {
      return reply_from(read_file_chunk(files, window, p, o, l),
                        [](const std::string& b64) { return nlohmann::json(b64); });
    });
  };

  table["vexa_export_write_chunk"] = [](ShellServices& s, const Arguments& a,
                                        const std::string& window) {
    auto path = a.string("path");
    if (!path.ok()) return CommandStep::now(Reply::reject(path.error()));
    auto offset = a.u64("offset");
    if (!offset.ok()) return CommandStep::now(Reply::reject(offset.error()));
    auto data = a.string("dataB64");
    if (!data.ok()) return CommandStep::now(Reply::reject(data.error()));
    const FileAccess& files = s.files;
    // `data` is not read again after this, so its text can be moved out; the label and the path
    // are copied as above.
    return CommandStep::later(
        [&files, window, p = path.value(), o = offset.value(), d = std::move(data.value())] {
          return reply_from(export_write_chunk(files, window, p, o, d),
                            [](std::uint64_t next) { return nlohmann::json(next); });
        });
  };

  // The label parameter stays unnamed because export_remove takes none.
  table["vexa_export_remove"] = [](ShellServices& s, const Arguments& a, const std::string&) {
    auto path = a.string("path");
    if (!path.ok()) return CommandStep::now(Reply::reject(path.error()));
    const FileAccess& files = s.files;
    return CommandStep::later([&files, p = path.value()] {
      // Success carries no value, so the reply is JSON null.
      return reply_from(export_remove(files, p), [](Nothing) { return nlohmann::json(nullptr); });
    });
  };
}

}  // namespace vexa3d
