/*
 * Starts the tool in a forked child with three pipes on its standard streams, then feeds input and
 * collects both outputs from a single poll loop. Serving all the pipes together keeps parent and
 * child from blocking on each other when one pipe fills up. The loop ends once both outputs reach
 * end of file, the time limit passes or poll fails; only then is the child reaped and its status
 * decoded.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#ifndef MANIVEXA_CLI
#error "MANIVEXA_CLI must name the tool under test"
#endif

namespace clitest {

RunResult RunTool(const std::vector<std::string>& args, const std::string& input,
                  double timeLimitSeconds) {
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  signal(SIGPIPE, SIG_IGN);  // the tool may exit without reading its input
  int in[2], out[2], err[2];
  // Close-on-exec, so that a tool started at the same time from another thread does not
  // inherit these pipes and keep them open.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe failed");

  // MANIVEXA_CLI_UNDER_TEST runs the same tests against another build of the tool.
  const char* other = std::getenv("MANIVEXA_CLI_UNDER_TEST");
  std::vector<std::string> argvStore = {other && *other ? other : MANIVEXA_CLI};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argvStore, which must not change from here until execv.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The copies made by dup2 do not carry the close-on-exec flag, so 0, 1 and 2 stay open in the
    // tool.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // An ignored signal stays ignored across exec, so the default is restored for the tool.
    signal(SIGPIPE, SIG_DFL);
    execv(argv[0], argv.data());
    // Reached only when execv fails; the caller then sees exit code 127.
    _exit(127);
  }
  // While the parent held the write ends of out and err, its reads would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  RunResult result;
  size_t written = 0;
  int inFd = in[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write of a large input could stall here while the tool waits for its output to be
    // read.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  bool outOpen = true, errOpen = true;
  char buf[65536];
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    int waitMs = -1;
    if (timeLimitSeconds > 0) {
      const double left = timeLimitSeconds - elapsed();
      if (left <= 0) {
        kill(pid, SIGKILL);
        result.timedOut = true;
        break;
      }
      // Rounded up, so 0.4 ms left waits 1 ms instead of spinning with a timeout of 0.
      waitMs = static_cast<int>(left * 1000) + 1;
    }
    const int ready = poll(fds, n, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        const ssize_t w = write(inFd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // If the tool has closed its input, the rest is dropped by counting it as written.
        if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
        if (written == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == out[0] ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (fds[i].fd == out[0]) outOpen = false;
        else errOpen = false;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.seconds = elapsed();
  return result;
}

}  // namespace clitest
