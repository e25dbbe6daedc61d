// The request's deadline: one clock for every step that checks it.
#include <chrono>
#include <cstdio>

#include "kernel/manifold.h"

namespace kernel {

namespace {

// Constant-initialised: nothing runs before the request is read.
struct TimeLimit {
  double seconds = 0;
  std::chrono::steady_clock::time_point deadline;
} limit;

}  // namespace

void Manifold::SetTimeLimit(double seconds) {
  limit.seconds = seconds;
  limit.deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(seconds > 0 ? seconds : 0));
}

void CheckTimeLimit(const char* what) {
  if (limit.seconds > 0 && std::chrono::steady_clock::now() > limit.deadline) {
    char text[160];
    std::snprintf(text, sizeof text, "%s stopped: the request took longer than %g s", what ? what : "work", limit.seconds);
    throw TimeLimitError(text);
  }
}

}  // namespace kernel
