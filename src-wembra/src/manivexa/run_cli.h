// Runs one request of the engine tool manivexa-cli in a child process.
#pragma once

#include <chrono>
#include <cstddef>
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
  // How long the tool may go on after closing its input early before the
  // run fails (a tool that answers without reading exits within it), and how
  // long output is still read after the tool exited (a process it left
  // behind may hold the pipes open).
  std::chrono::milliseconds grace = std::chrono::milliseconds(500);
  // Bytes kept of both output streams together; more ends the run. The
  // page cannot take a reply much longer than this as one string anyway.
  std::size_t output_limit = std::size_t{256} << 20;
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
