// manivexa-cli <op>: one engine request per process. The request is JSON on standard
// input, the reply one JSON line on standard output, diagnostics on standard error.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tool/operations.h"
#include "tool/request.h"
#include "tool/stdout_guard.h"

namespace {

using nlohmann::json;

// The kernel stops booleans at the time limit by itself, but a single step of exact
// arithmetic can run on for minutes; this alarm, a little later, ends the process with the
// same kind of message. Only async-signal-safe calls in the handler.
char gLimitMessage[128];
size_t gLimitMessageLength = 0;

void OnTimeLimit(int) {
  ssize_t ignored = write(STDERR_FILENO, gLimitMessage, gLimitMessageLength);
  (void)ignored;
  _exit(1);
}

void ArmTimeLimit(double seconds) {
  constexpr double kGraceSeconds = 10;
  const int n = std::snprintf(gLimitMessage, sizeof gLimitMessage,
                              "the engine stopped: the request took longer than %g s\n", seconds);
  gLimitMessageLength = n > 0 ? std::min(static_cast<size_t>(n), sizeof gLimitMessage - 1) : 0;
  std::signal(SIGALRM, OnTimeLimit);
  alarm(static_cast<unsigned>(std::min(seconds + kGraceSeconds, 1e6)));
}
using vexamanifold::StdoutGuard;

int Run(const std::string& op, const StdoutGuard& guard) {
  try {
    json reply;
    if (op == "probe") {
      reply = vexamanifold::ProbeReply();
    } else {
      const json request = json::parse(vexamanifold::ReadAllInput(STDIN_FILENO));
      if (!vexamanifold::IsKnownOperation(op)) {
        std::cerr << "unbekannte op: " << op << '\n';
        return 2;
      }
      ArmTimeLimit(vexamanifold::RequestTimeLimit());
      reply = vexamanifold::RunOperation(op, request);
      alarm(0);
    }
    std::string text = reply.dump(-1, ' ', false, json::error_handler_t::strict);
    text += '\n';
    // Once the reply is handed over the request has succeeded; a reader that went away
    // sees a short line, which it cannot take for a reply.
    try {
      guard.Write(text);
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  } catch (...) {
    std::cerr << "unbekannter Fehler\n";
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: manivexa-cli <op> (probe|build|build_xml|multi_xml|cross_section)\n";
    return 2;
  }
  const std::string op = argv[1];
  int code;
  {
    StdoutGuard guard;
    code = Run(op, guard);
  }
  return code;
}
