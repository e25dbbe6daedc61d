// The commands the page calls by name, and the dispatcher that runs them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents/open_files.h"
#include "lib/arguments.h"
#include "lib/blocking_pool.h"
#include "lib/file_access.h"
#include "lib/fullscreen.h"
#include "lib/reply.h"
#include "lib/result.h"
#include "vexa_android/vexa_android.h"

namespace vexa3d {


// What the window layer provides to the commands; called on the main thread.
class ShellHost {
 public:
  virtual ~ShellHost() = default;
  // The window with this label, or null when it is gone.
  virtual WindowOps* window_ops(const std::string& label) = 0;
  // Marks the window's page ready and takes the document waiting for it:
  // the page's record of it, or none.
  virtual std::optional<nlohmann::json> take_opened_file(const std::string& label) = 0;
};

using ToolRun = std::function<Result<std::string>(const std::string& op, const std::string& payload)>;

// run_cli with the installed tool: beside the executable, else under the
// shell's source folder of this build.
ToolRun installed_tool();

struct ShellServices {
  ShellHost& host;
  BlockingPool& pool;
  const FileAccess& files;
  const VexaAndroid& android;
  ToolRun run_tool;
};

// One call of the page: name, argument object, label of the calling window.
struct Call {
  std::string name;
  nlohmann::json args;
  std::string window_label;
  Responder respond;
};

// What a command does once its arguments have decoded: answer at once, or
// hand blocking work to the pool, whose reply answers the call.
struct CommandStep {
  std::optional<Reply> answer;
  std::function<Reply()> job;

  static CommandStep now(Reply reply) { return {std::move(reply), {}}; }
  static CommandStep later(std::function<Reply()> job) { return {std::nullopt, std::move(job)}; }
};

// Runs `job` on the pool and answers with its reply, or with "Task-Fehler:
// <err>" when the job did not return.
void answer_from_pool(BlockingPool& pool, std::function<Reply()> job, Responder respond);

using CommandHandler =
    std::function<CommandStep(ShellServices&, const Arguments&, const std::string& window_label)>;
using CommandTable = std::map<std::string, CommandHandler>;

// The families of commands, each adding its rows.
void add_tool_commands(CommandTable& table);
void add_file_commands(CommandTable& table);
void add_window_commands(CommandTable& table);
void add_android_commands(CommandTable& table);

class Dispatcher {
 public:
  explicit Dispatcher(ShellServices services);

  // Runs the command named exactly `call.name`. False when no command has that
  // name: the caller then rejects with command_not_found_text. The responder
  // is called once, on this thread or on a pool thread.
  bool dispatch(Call call);

  std::vector<std::string> command_names() const;

 private:
  ShellServices services_;
  CommandTable table_;
};

// Turns a body's result into a reply.
template <class T, class ToJson>
Reply reply_from(const Result<T>& r, ToJson to_json) {
  return r.ok() ? Reply::resolve(to_json(r.value())) : Reply::reject(r.error());
}

}  // namespace vexa3d
