// The dialog component: the native open and save panels and the question
// before a file is replaced.
#pragma once

#include <glib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/dialog_options.h"
#include "lib/reply.h"

namespace vexa3d {

class App;
class ShellWindow;

// The page waits this long for a save dialog, then writes to the download
// folder instead; a later answer must not grant anything.
constexpr gint64 kSaveDialogWaitUs = 180 * G_USEC_PER_SEC;

// Answers the dialogs in the user's place; only the test hook sets one.
class DialogStandIn {
 public:
  virtual ~DialogStandIn() = default;
  // True when it answered this open or save dialog itself.
  virtual bool file_dialog(App& app, ShellWindow& window, bool save, const DialogOptions& options,
                           Responder& respond) = 0;
  // Its answer to "replace?", if it has one.
  virtual std::optional<bool> confirm_replace() = 0;
};

// "dialog|open" and "dialog|save": what the user picks is granted to this
// window (to read, or as a save target) and answered.
void dialog_call(App& app, ShellWindow& window, bool save, const DialogOptions& options,
                 Responder respond);

// A yes/no question about replacing a file, shown for the window (or
// answered by the stand-in); `then` gets the answer.
void ask_replace(App& app, ShellWindow& window, const std::string& question,
                 const std::string& detail, std::function<void(bool)> then);

// A save target was picked: the filter's extension is added where it is
// missing, a file of the extended name that exists is replaced only after
// the user agrees, and the target is granted to the window.
void finish_save(App& app, ShellWindow& window, const std::string& path,
                 const std::vector<FileFilter>& filters, Responder respond);

}  // namespace vexa3d
