/*
 * Saves through FileAccess::replace and turns its result into success or one German message. The
 * checks run from special cases to the general error, because several of them carry the same error
 * field and differ only in what they may promise about the old file.
 */
#include "lib/whole_file_write.h"

#include "lib/file_chunks.h"
#include "lib/write_all.h"
#include "text/message_text.h"
#include "text/os_error.h"

namespace vexa3d {

std::string changed_refusal(const std::string& path) {
  return "Nicht gespeichert (" + path_in_message(path) +
         "): die Datei wurde seit dem Öffnen verändert, sie bleibt, wie sie war";
}

Result<Nothing> write_whole_file(const FileAccess& access, const std::string& window,
                                 const std::string& page_path, const std::string& bytes,
                                 bool over_changes, bool* changed) {
  using R = Result<Nothing>;
  const auto r = access.replace(window, page_path, bytes, over_changes);
  // Set before the first return, so that the caller learns of a change also when the save fails.
  if (changed) *changed = r.changed;
  if (r.refused) return R::failure(*r.refused);
  if (r.changed) return R::failure(changed_refusal(page_path));
  const std::string path = path_in_message(page_path);
  const std::string failed = "Datei nicht schreibbar (" + path + "): ";
  const std::string kept = "; die Datei bleibt, wie sie war";
  if (r.read_only) {
    return R::failure("Datei schreibgeschützt (" + path + "): nichts gespeichert, die Datei bleibt, wie sie war (" +
                      os_error_text(r.error) + ")");
  }
  if (r.dangling) return R::failure(failed + "Verknüpfung ohne Ziel; nichts gespeichert");
  if (r.not_regular) return R::failure(failed + kNotRegular);
  if (!r.folder.empty()) {
    return R::failure("Ordner nicht schreibbar (" + path_in_message(r.folder) + "): " + os_error_text(r.error) +
                      "; nichts gespeichert");
  }
  // The new content is already in place here, yet the answer is a failure. This has to precede the
  // general error below, whose text says the old file was kept.
  if (r.replaced && r.error) {
    return R::failure("Datei gespeichert (" + path + "), aber der Ordner nicht auf die Platte geschrieben: " +
                      os_error_text(r.error));
  }
  // Writing in place may have overwritten part of the old content, so this text leaves out the
  // promise in `kept`.
  if (r.error && r.in_place) {
    return R::failure("Datei nicht vollständig geschrieben (" + path + "): " + write_error_text(r.error));
  }
  if (r.error) return R::failure(failed + write_error_text(r.error) + kept);
  return R::success({});
}

}  // namespace vexa3d
