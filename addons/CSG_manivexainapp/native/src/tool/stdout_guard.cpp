/*
 * Redirects descriptor 1 with dup and dup2 and holds the write loop that sends the reply past that
 * redirection. Both ends of the guard flush the C++ and C buffers before they switch descriptors.
 */
#include "tool/stdout_guard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

namespace vexamanifold {

StdoutGuard::StdoutGuard() {
  saved_ = dup(STDOUT_FILENO);
  std::cout.flush();
  std::fflush(stdout);
  if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
}

StdoutGuard::~StdoutGuard() {
  // Text still buffered from the request must leave while descriptor 1 points at standard error;
  // flushed after the dup2 below it would land beside the reply.
  std::cout.flush();
  std::fflush(stdout);
  if (saved_ >= 0) {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
}

void StdoutGuard::Write(const std::string& text) const {
  WriteAll(saved_ >= 0 ? saved_ : STDOUT_FILENO, text.data(), text.size());
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking pipe that is full: wait until the reader has made room.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // A write that returns zero sets no errno, so EIO stands in for it.
    throw std::system_error(n < 0 ? errno : EIO, std::generic_category(),
                            "Antwort nicht vollständig geschrieben");
  }
}

}  // namespace vexamanifold
