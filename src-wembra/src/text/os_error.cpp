#include "text/os_error.h"

#include <cstring>

namespace vexa3d {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* desc = strerror_r(err, buf, sizeof buf);
  return std::string(desc) + " (os error " + std::to_string(err) + ")";
}

}  // namespace vexa3d
