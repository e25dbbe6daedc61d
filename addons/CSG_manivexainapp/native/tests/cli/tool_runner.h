// Runs the command-line tool as a child process: arguments, standard input, and what
// comes back on standard output and standard error with the exit code.
#pragma once

#include <string>
#include <vector>

namespace clitest {

struct RunResult {
  int exitCode = -1;  // -1 when the tool was ended by a signal
  int signal = 0;     // the signal that ended it, if any
  bool timedOut = false;  // killed after the time limit
  double seconds = 0;     // wall time of the run
  std::string out;
  std::string err;
};

// `args` are the arguments after the program name. With a positive `timeLimitSeconds`,
// a tool still running after that long is killed (and `timedOut` set).
RunResult RunTool(const std::vector<std::string>& args, const std::string& input,
                  double timeLimitSeconds = 0);

}  // namespace clitest
