#include "manivexa/run_cli.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "text/os_error.h"
#include "text/utf8.h"

extern char** environ;

#ifndef VEXA3D_SHELL_SOURCE_DIR
#error "VEXA3D_SHELL_SOURCE_DIR must name the shell's source folder"
#endif

namespace vexa3d {

namespace {

using Clock = std::chrono::steady_clock;
using R = Result<std::string>;

const char* const kStartFailed = "manivexa-cli konnte nicht gestartet werden: ";

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Keeps pipe ends clear of 0..2 so the child's dup2 never meets itself.
bool lift_above_stdio(int& fd) {
  if (fd > 2) return true;
  const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (lifted < 0) return false;
  close(fd);
  fd = lifted;
  return true;
}

void set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

struct Pipes {
  int fd[6] = {-1, -1, -1, -1, -1, -1};  // in r/w, out r/w, err r/w
  ~Pipes() {
    for (int& f : fd) close_fd(f);
  }
};

// A broken pipe must come back as EPIPE from write, not end the process, even
// where the process has not set SIGPIPE to be ignored: block it on this thread
// while writing and discard one that the write raised.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_);
  }
  void discard_raised() {
    if (was_pending_) return;
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  ~SigpipeGuard() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

// Reads what is there, stopping once `buf` and `other` together hold more
// than `limit` bytes; false once the pipe has ended or failed.
bool drain(int fd, std::string& buf, const std::string& other, std::size_t limit) {
  char chunk[65536];
  while (buf.size() + other.size() <= limit) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      buf.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of file, or a read error that ends reading silently
  }
  return true;
}

// The tool leads a process group of its own, so whatever it started goes
// with it. The group is killed while the tool is still unreaped: its id
// cannot have been handed to anyone else then. Kills and reaps on every way
// out, exceptions included, unless that happened already.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() { kill_and_reap(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status once the child has ended; the wait's errno on failure.
  // Processes the tool left behind are killed before it is reaped.
  std::optional<int> poll_status(int& error) {
    if (status_) return status_;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
      error = errno;
      return status_;
    }
    if (info.si_pid != pid_) return status_;
    kill(-pid_, SIGKILL);
    reap();
    return status_;
  }
  void kill_and_reap() {
    if (status_) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);  // in case it left its group
    reap();
  }

 private:
  pid_t pid_;
  void reap() {
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    status_ = st;
  }

  std::optional<int> status_;
};

std::string exit_code_text(int status) {
  if (WIFEXITED(status)) return "Some(" + std::to_string(WEXITSTATUS(status)) + ")";
  return "None";
}

}  // namespace

std::optional<std::string> locate_tool(const ToolLocation& where) {
  if (where.resource_dir) {
    const std::string path = *where.resource_dir + "/" + kToolRelativePath;
    if (is_regular_file(path)) return path;
  }
  const std::string fallback = where.source_dir + "/" + kToolRelativePath;
  if (!where.source_dir.empty() && is_regular_file(fallback)) return fallback;
  return std::nullopt;
}

Result<std::string> run_cli(const ToolLocation& where, const std::string& op,
                            const std::string& payload, const RunLimits& limits) {
  const auto tool = locate_tool(where);
  if (!tool) return R::failure("manivexa-cli nicht gefunden (App-Ressource fehlt)");
  if (op.find('\0') != std::string::npos) {
    return R::failure(std::string(kStartFailed) + "nul byte found in provided data");
  }

  Pipes p;
  int& in_r = p.fd[0];
  int& in_w = p.fd[1];
  int& out_r = p.fd[2];
  int& out_w = p.fd[3];
  int& err_r = p.fd[4];
  int& err_w = p.fd[5];
  for (int i = 0; i < 3; ++i) {
    if (pipe2(&p.fd[2 * i], O_CLOEXEC) != 0) {
      return R::failure(std::string(kStartFailed) + os_error_text(errno));
    }
  }
  for (int& f : p.fd) {
    if (!lift_above_stdio(f)) return R::failure(std::string(kStartFailed) + os_error_text(errno));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_r, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w, 1);
  posix_spawn_file_actions_adddup2(&actions, err_w, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // the shell ignores it; the tool must not
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv = {const_cast<char*>(tool->c_str()), const_cast<char*>(op.c_str()),
                             nullptr};
  pid_t pid = -1;
  const int spawn_rc = posix_spawn(&pid, tool->c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawn_rc != 0) return R::failure(std::string(kStartFailed) + os_error_text(spawn_rc));
  close_fd(in_r);
  close_fd(out_w);
  close_fd(err_w);
  set_nonblocking(in_w);
  set_nonblocking(out_r);
  set_nonblocking(err_r);

  Child child(pid);
  SigpipeGuard sigpipe;
  std::string out_buf;
  std::string err_buf;
  std::size_t written = 0;
  std::optional<int> write_error;
  std::optional<int> status;
  Clock::time_point write_failed_at;
  Clock::time_point exited_at;
  if (payload.empty()) close_fd(in_w);

  const auto start = Clock::now();
  for (;;) {
    if (!status) {
      int wait_error = 0;
      status = child.poll_status(wait_error);
      if (wait_error == EINTR) continue;
      if (wait_error) return R::failure("wait fehlgeschlagen: " + os_error_text(wait_error));
      if (status) exited_at = Clock::now();
    }
    if (status && out_r < 0 && err_r < 0) break;
    const auto now = Clock::now();
    // The tool is gone; something it left behind holds the pipes.
    if (status && now - exited_at > limits.grace) break;
    // The tool closed its input and goes on: it will not read the request.
    if (!status && write_error && now - write_failed_at > limits.grace) {
      child.kill_and_reap();
      return R::failure("stdin-Schreibfehler: " + os_error_text(*write_error));
    }
    if (now - start > limits.time_limit) {
      if (status) break;
      child.kill_and_reap();
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(limits.time_limit);
      return R::failure("manivexa-cli Timeout: " + op + " nach " + std::to_string(secs.count()) +
                        " s abgebrochen");
    }
    if (out_buf.size() + err_buf.size() > limits.output_limit) {
      child.kill_and_reap();
      // In the form of the time limit's answer.
      return R::failure("manivexa-cli Ausgabelimit: " + op + " nach " +
                        std::to_string(limits.output_limit) + " Bytes abgebrochen");
    }

    pollfd fds[3];
    nfds_t n = 0;
    if (in_w >= 0) fds[n++] = {in_w, POLLOUT, 0};
    if (out_r >= 0) fds[n++] = {out_r, POLLIN, 0};
    if (err_r >= 0) fds[n++] = {err_r, POLLIN, 0};
    const int rc = poll(fds, n, static_cast<int>(limits.poll_interval.count()));
    if (rc < 0) continue;  // interrupted; check again
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_w) {
        while (in_w >= 0 && written < payload.size()) {
          const ssize_t w = write(in_w, payload.data() + written, payload.size() - written);
          if (w > 0) {
            written += static_cast<std::size_t>(w);
          } else if (w < 0 && errno == EINTR) {
            continue;
          } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
          } else {
            const int err = w < 0 ? errno : EPIPE;
            if (err == EPIPE) sigpipe.discard_raised();
            write_error = err;
            write_failed_at = Clock::now();
            close_fd(in_w);
          }
        }
        if (written == payload.size()) close_fd(in_w);
      } else if (fds[i].fd == out_r) {
        if (!drain(out_r, out_buf, err_buf, limits.output_limit)) close_fd(out_r);
      } else if (fds[i].fd == err_r) {
        if (!drain(err_r, err_buf, out_buf, limits.output_limit)) close_fd(err_r);
      }
    }
  }

  const int st = *status;
  if (WIFEXITED(st) && WEXITSTATUS(st) == 0) {
    // A tool that answers without reading its input (probe) has succeeded.
    if (auto bad = check_utf8(out_buf)) return R::failure("ungueltiges UTF-8 in stdout: " + bad->text());
    return R::success(std::move(out_buf));
  }
  if (write_error) return R::failure("stdin-Schreibfehler: " + os_error_text(*write_error));
  std::string message = trim_white_space(utf8_lossy(err_buf));
  if (message.empty()) {
    message = "manivexa-cli " + op + " fehlgeschlagen (Exit " + exit_code_text(st) + ")";
  }
  return R::failure(std::move(message));
}

std::optional<std::string> executable_dir() {
  char buf[PATH_MAX];
  if (!realpath("/proc/self/exe", buf)) return std::nullopt;
  std::string path(buf);
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

ToolLocation default_tool_location() {
  return ToolLocation{executable_dir(), VEXA3D_SHELL_SOURCE_DIR};
}

}  // namespace vexa3d
