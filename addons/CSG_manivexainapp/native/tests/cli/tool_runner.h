// Runs the command-line tool as a child process: arguments, standard input, and what
// comes back on standard output and standard error with the exit code.
#pragma once

#include <string>
#include <vector>

namespace clitest {

struct RunResult {
  int exitCode = -1;  // -1 when the tool was ended by a signal
  std::string out;
  std::string err;
};

// `args` are the arguments after the program name.
RunResult RunTool(const std::vector<std::string>& args, const std::string& input);

}  // namespace clitest
