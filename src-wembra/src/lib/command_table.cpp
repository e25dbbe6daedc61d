/*
 * Looks up a page call by name, runs its handler and passes the reply on, at once or from the
 * pool. The table is filled on construction, and dispatch() only reads it.
 */
#include "lib/command_table.h"

#include <memory>

namespace vexa3d {

void answer_from_pool(BlockingPool& pool, std::function<Reply()> job, Responder respond) {
  // Shared because the job writes the reply and a separate callback reads it; the pool calls them
  // in that order.
  auto reply = std::make_shared<Reply>();
  pool.submit([reply, job = std::move(job)] { *reply = job(); },
              [reply, respond = std::move(respond)](BlockingPool::Outcome outcome) {
                if (outcome.completed) respond(std::move(*reply));
                else respond(Reply::reject("Task-Fehler: " + outcome.failure));
              });
}

Dispatcher::Dispatcher(ShellServices services) : services_(std::move(services)) {
  add_tool_commands(table_);
  add_file_commands(table_);
  add_window_commands(table_);
  add_android_commands(table_);
}

bool Dispatcher::dispatch(Call call) {
  const auto it = table_.find(call.name);
  if (it == table_.end()) return false;
  const Arguments args(call.name, call.args);  // its texts may be taken
  CommandStep step = it->second(services_, args, call.window_label);
  if (step.answer) {
    call.respond(std::move(*step.answer));
    return true;
  }
  // args and call end with this function, so a job must own whatever it uses.
  answer_from_pool(services_.pool, std::move(step.job), std::move(call.respond));
  return true;
}

std::vector<std::string> Dispatcher::command_names() const {
  std::vector<std::string> names;
  for (const auto& row : table_) names.push_back(row.first);
  return names;
}

}  // namespace vexa3d
