/*
 * Carries out the page's reads and writes of files. The entry points check the arguments first and
 * then pass a job to the pool, with copies of the window's label and the path, so that disk work
 * does not hold up the caller. A read answers with an address and a size instead of bytes; writes
 * arrive as base64, whole or in parts, and both kinds meet in write_bytes. If the target has
 * changed, the job hands its bytes back, and save_from_pool asks the user before a second job
 * writes them.
 */
#include "app/file_component.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/application.h"
#include "app/dialogs.h"
#include "app/main_thread.h"
#include "app/download_fallback.h"
#include "lib/arguments.h"
#include "lib/file_chunks.h"
#include "lib/file_handles.h"
#include "lib/whole_file.h"
#include "lib/whole_file_write.h"
#include "lib/write_parts.h"
#include "text/base64.h"
#include "text/message_text.h"
#include "text/os_error.h"
#include "text/path_text.h"

namespace vexa3d {

namespace {

using nlohmann::json;

// The picked file opened and checked against the bound, kept for the page
// under a handle: the page fetches its bytes by the address in the answer.
Reply read_file_url(FileAccess& files, FileHandles& handles, const std::string& window,
                    const std::string& path) {
  const std::string failed = "Datei nicht lesbar (" + path_in_message(path) + "): ";
  // Before anything is opened: what lapsed is closed, and a window that
  // holds its bound of unfetched handles gets no more descriptors.
  if (auto full = handles.room_for(window)) return Reply::reject(failed + *full);
  const auto opened = files.open_read(window, path);
  // The refusal and the file type are checked before the descriptor, so each case keeps its own
  // message.
  if (opened.refused) return Reply::reject(*opened.refused);
  if (opened.not_regular) return Reply::reject(failed + kNotRegular);
  if (opened.fd < 0) return Reply::reject(failed + os_error_text(opened.error));
  struct stat st;
  // Asks the open descriptor and not the path, so type and size belong to the file that will be
  // served, even if the name is replaced meanwhile.
  if (fstat(opened.fd, &st) != 0) {
    // Kept before close, which may overwrite errno.
    const int err = errno;
    close(opened.fd);
    return Reply::reject(failed + os_error_text(err));
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (!S_ISREG(st.st_mode)) {
    close(opened.fd);
    return Reply::reject(failed + kNotRegular);
  }
  // The bound itself is still allowed; only a larger file is rejected, with its size in the
  // message.
  if (size > kWholeFileLimit) {
    close(opened.fd);
    return Reply::reject(failed + too_large_text(size));
  }
  // What this window has seen: a save onto the file from elsewhere is
  // noticed before this window's save replaces it.
  files.remember_version(window, path, version_of(st));
  std::string refused;
  // From here on the descriptor is left to the handle table; this function does not close it, even
  // when no token comes back.
  const auto token = handles.add(window, opened.fd, size, &refused);
  if (!token) return Reply::reject(failed + refused);
  return Reply::resolve(json{{"url", std::string(kOrigin) + file_handle_path(*token).substr(1)},
                             {"size", size}});
}

// What a write job gives back: its answer, or, when the target changed
// since this window read or saved it, the bytes kept for the user's answer.
struct Saved {
  // When `changed` is set, this holds the rejection that the page gets if the user declines.
  Reply reply;
  // Null unless the write stopped at a changed target. Shared, so the second job gets the bytes
  // without another copy.
  std::shared_ptr<const std::string> changed;
};

Saved write_bytes(const FileAccess& files, const std::string& window, const std::string& path,
                  std::shared_ptr<const std::string> bytes, const std::string& base_dir) {
  // An empty base folder means that `path` is a target checked by the file access; otherwise it is
  // a name for the download folder.
  if (base_dir.empty()) {
    bool changed = false;
    // The false asks for a stop when the target has changed, reported through `changed`.
    const auto written = write_whole_file(files, window, path, *bytes, false, &changed);
    if (changed) return {Reply::reject(written.error()), std::move(bytes)};
    return {written.ok() ? Reply::resolve(nullptr) : Reply::reject(written.error()), nullptr};
  }
  // Only a new, visible file directly in the download folder; nothing there
  // is replaced.
  return {save_download(path, *bytes), nullptr};
}

Saved write_file(const FileAccess& files, const std::string& window, const std::string& path,
                 const std::string& b64, const std::string& base_dir) {
  auto decoded = base64_decode_strict(b64);
  // Decoding comes first, so malformed text leaves the target untouched.
  if (!decoded.ok) return {Reply::reject("Base64-Decoding fehlgeschlagen: " + decoded.reason), nullptr};
  return write_bytes(files, window, path, std::make_shared<const std::string>(std::move(decoded.bytes)),
                     base_dir);
}

// One part of a large write; the last one writes the file.
Saved write_file_part(const FileAccess& files, WriteParts& parts, const std::string& window,
                      const std::string& path, std::uint64_t offset, const std::string& b64,
                      bool last, const std::string& base_dir) {
  // The base folder is part of the key: "a.stl" under "Download" and a path "a.stl" without a base
  // are gathered separately.
  const std::string target = base_dir + "\n" + path;
  auto decoded = base64_decode_strict(b64);
  if (!decoded.ok) {
    // One unreadable part ends the whole write, so what was gathered for this target is dropped.
    parts.abandon(window, target);
    return {Reply::reject("Base64-Decoding fehlgeschlagen: " + decoded.reason), nullptr};
  }
  // Worked out before the bytes are moved away. A part at offset 1000 with 500 decoded bytes gives
  // 1500, which is answered as the start of the next part.
  const std::uint64_t next = offset + decoded.bytes.size();
  auto whole = parts.add(window, target, offset, std::move(decoded.bytes), last);
  if (!whole.ok()) return {Reply::reject("Speichern von " + path + " abgebrochen: " + whole.error()), nullptr};
  // Success without a value means that more parts are to come; nothing has been written yet.
  if (!whole.value()) return {Reply::resolve(next), nullptr};
  return write_bytes(files, window, path, std::make_shared<const std::string>(std::move(*whole.value())),
                     base_dir);
}

// Runs a write on the pool; a target that changed since the window saw it
// is replaced only once the user agrees, else the page hears why not.
void save_from_pool(App& app, const std::string& window, const std::string& path,
                    std::function<Saved()> job, Responder respond) {
  // Filled by the job on the pool and read by the completion after it, so both need to share
  // ownership.
  auto saved = std::make_shared<Saved>();
  app.pool().submit(
      [saved, job = std::move(job)] { *saved = job(); },
      [&app, saved, window, path, respond = std::move(respond)](BlockingPool::Outcome outcome) {
        // The job did not run to its end, so `saved` holds no answer to pass on.
        if (!outcome.completed) return respond(Reply::reject("Task-Fehler: " + outcome.failure));
        if (!saved->changed) return respond(std::move(saved->reply));
        // The window lookup and the GTK question belong on the main thread.
        on_main_thread([&app, saved, window, path, respond] {
          ShellWindow* w = app.window(window);
          // With no window left to ask in, the rejection from the first attempt is the answer.
          if (!w) return respond(std::move(saved->reply));
          const std::string name = last_component(path).value_or(path);
          ask_replace(app, *w, kChangedQuestion, "\u201E" + name + "\u201C",
                      [&app, saved, window, path, respond](bool yes) {
                        // Checked again, because the window can close while the question is open.
                        if (!yes || !app.window(window)) return respond(std::move(saved->reply));
                        const FileAccess& files = app.files();
                        // The write goes back to the pool; its true lets it replace the changed
                        // target, so the user is not asked a second time.
                        answer_from_pool(app.pool(),
                                         [&files, window, path, bytes = saved->changed] {
                                           const auto written =
                                               write_whole_file(files, window, path, *bytes, true);
                                           return written.ok() ? Reply::resolve(nullptr)
                                                               : Reply::reject(written.error());
                                         },
                                         respond);
                      });
        });
      });
}

// The base folder of a write, or the refusal.
Result<std::string> base_folder(const Arguments& a, const json& args) {
  // A missing baseDir and a null one both mean a write to the granted path, the same as an empty
  // string.
  if (!args.contains("baseDir") || args["baseDir"].is_null()) {
    return Result<std::string>::success("");
  }
  auto given = a.string("baseDir");
  if (!given.ok()) return given;
  // "Download" must match exactly; "download" is refused.
  if (!given.value().empty() && given.value() != "Download") {
    return Result<std::string>::failure("Basisordner nicht unterstuetzt: " + given.value());
  }
  return given;
}

}  // namespace

void read_file_url_call(App& app, ShellWindow& window, const json& args, Responder respond) {
  const Arguments a("plugin:fs|read_file_url", args);
  auto path = a.string("path");
  if (!path.ok()) return respond(Reply::reject(path.error()));
  FileAccess& files = app.files();
  FileHandles& handles = app.file_handles();
  // The job takes the label by value, since the window may be gone when it runs.
  answer_from_pool(app.pool(),
                   [&files, &handles, w = window.label(), p = path.value()] {
                     return read_file_url(files, handles, w, p);
                   },
                   std::move(respond));
}

// Arguments are read in a fixed order, and the first bad one is answered before any job is queued.
void write_file_call(App& app, ShellWindow& window, const json& args, Responder respond) {
  const Arguments a("plugin:fs|write_file", args);
  auto path = a.string("path");
  if (!path.ok()) return respond(Reply::reject(path.error()));
  auto data = a.string("data");
  if (!data.ok()) return respond(Reply::reject(data.error()));
  auto base = base_folder(a, args);
  if (!base.ok()) return respond(Reply::reject(base.error()));
  const FileAccess& files = app.files();
  // The base64 text can be large, so it is moved into the job and not copied.
  save_from_pool(app, window.label(), path.value(),
                 [&files, w = window.label(), p = path.value(), d = std::move(data.value()),
                  b = base.value()] { return write_file(files, w, p, d, b); },
                 std::move(respond));
}

void write_file_part_call(App& app, ShellWindow& window, const json& args, Responder respond) {
  const Arguments a("plugin:fs|write_file_part", args);
  auto path = a.string("path");
  if (!path.ok()) return respond(Reply::reject(path.error()));
  auto offset = a.u64("offset");
  if (!offset.ok()) return respond(Reply::reject(offset.error()));
  auto data = a.string("data");
  if (!data.ok()) return respond(Reply::reject(data.error()));
  auto last = a.boolean("last");
  if (!last.ok()) return respond(Reply::reject(last.error()));
  auto base = base_folder(a, args);
  if (!base.ok()) return respond(Reply::reject(base.error()));
  const FileAccess& files = app.files();
  // Gathered parts live in the application and not in the call, because each part arrives as a
  // call and a job of its own.
  WriteParts& parts = app.write_parts();
  save_from_pool(app, window.label(), path.value(),
                 [&files, &parts, w = window.label(), p = path.value(), o = offset.value(),
                  d = std::move(data.value()), l = last.value(), b = base.value()] {
                   return write_file_part(files, parts, w, p, o, d, l, b);
                 },
                 std::move(respond));
}

}  // namespace vexa3d
