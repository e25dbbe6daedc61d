// Keeps standard output for the reply alone: during a request descriptor 1 points at
// standard error, so whatever the engine prints cannot end up inside the reply line.
#pragma once

#include <string>

namespace vexamanifold {

class StdoutGuard {
 public:
  // Saves a duplicate of descriptor 1 and points descriptor 1 at standard error. When
  // no duplicate can be made, descriptor 1 is left alone, so that the reply still goes
  // to the real standard output and never to standard error.
  StdoutGuard();
  // Flushes and puts the saved descriptor back as standard output.
  ~StdoutGuard();
  StdoutGuard(const StdoutGuard&) = delete;
  StdoutGuard& operator=(const StdoutGuard&) = delete;

  // Writes all of `text` to the saved descriptor (to descriptor 1 when none was saved),
  // continuing after short writes and interruptions. Throws std::system_error when the
  // text cannot be written completely.
  void Write(const std::string& text) const;

  int SavedDescriptor() const { return saved_; }

 private:
  int saved_ = -1;
};

// Writes all of `size` bytes to `fd`; throws std::system_error on failure.
void WriteAll(int fd, const char* data, size_t size);

}  // namespace vexamanifold
