// manivexa_run and manivexa_probe: one engine tool run per call on the pool.
#include "lib/command_table.h"
#include "manivexa/run_cli.h"

namespace vexa3d {

namespace {

// The job owns its copies of the runner, operation and payload and keeps no reference to `s`,
// since it runs after this function has returned.
CommandStep tool_job(ShellServices& s, std::string op, std::string payload) {
  ToolRun run = s.run_tool;
  return CommandStep::later([run, op = std::move(op), payload = std::move(payload)] {
    // The tool's output is passed on as one JSON string and is not parsed here.
    return reply_from(run(op, payload), [](const std::string& out) { return nlohmann::json(out); });
  });
}

}  // namespace

// The folders are determined once, when the runner is made; run_cli still looks for the tool in
// them on each run.
ToolRun installed_tool() {
  return [where = default_tool_location()](const std::string& op, const std::string& payload) {
    return run_cli(where, op, payload);
  };
}

void add_tool_commands(CommandTable& table) {
  table["manivexa_run"] = [](ShellServices& s, const Arguments& a, const std::string&) {
    auto op = a.string("op");
    // Bad arguments are rejected at once, before a job is made.
    if (!op.ok()) return CommandStep::now(Reply::reject(op.error()));
    auto payload = a.take_string("payloadJson");
    if (!payload.ok()) return CommandStep::now(Reply::reject(payload.error()));
    return tool_job(s, std::move(op.value()), std::move(payload.value()));
  };

  table["manivexa_probe"] = [](ShellServices& s, const Arguments&, const std::string&) {
    // run_cli takes exit code 0 as success even if the tool never reads this payload.
    return tool_job(s, "probe", "{}");
  };
}

}  // namespace vexa3d
