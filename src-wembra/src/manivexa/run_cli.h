// Runs one request of the engine tool manivexa-cli in a child process.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "lib/result.h"

namespace vexa3d {

// Where the tool may lie: "resources/manivexa-cli" under either folder, the
// resource folder (beside the executable) first.
struct ToolLocation {
  std::optional<std::string> resource_dir;
  std::string source_dir;
};

struct RunLimits {
  std::chrono::milliseconds time_limit = std::chrono::seconds(600);
  std::chrono::milliseconds poll_interval = std::chrono::milliseconds(25);
};

inline constexpr const char* kToolRelativePath = "resources/manivexa-cli";

// The first candidate that is a regular file (links followed), looked up afresh.
std::optional<std::string> locate_tool(const ToolLocation& where);

// The tool's standard output on exit code 0, else the German error text.
// Output is drained while the request is written, and the child is always
// reaped, also after a failed write or a kill at the time limit.
Result<std::string> run_cli(const ToolLocation& where, const std::string& op,
                            const std::string& payload, const RunLimits& limits = {});

// The folder of the running executable, with links resolved.
std::optional<std::string> executable_dir();

// The executable's folder and the shell's source folder of this build.
ToolLocation default_tool_location();

}  // namespace vexa3d
