// manivexa-cli <op>: one engine request per process. The request is JSON on standard
// input, the reply one JSON line on standard output, diagnostics on standard error.
#include <unistd.h>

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
      reply = vexamanifold::RunOperation(op, request);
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
