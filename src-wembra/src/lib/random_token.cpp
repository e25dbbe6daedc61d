/*
 * Fills a 16-byte buffer from getrandom and spells it out as hex, or gives nothing when the call
 * fails.
 */
#include "lib/random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace vexa3d {

std::optional<std::string> random_token() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // A call may deliver fewer bytes than asked, so the next one continues behind those already
    // received.
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (n == 0 || errno != EINTR) return std::nullopt;
  }
  std::string hex;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

}  // namespace vexa3d
