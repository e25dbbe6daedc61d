// A stream over an open file that gives at most a fixed number of bytes
// from its start, so that a file that grows while it is served cannot pass
// the size that was checked.
#pragma once

#include <gio/gio.h>

#include <cstdint>

namespace vexa3d {

// Takes `fd`: closed with the stream.
GInputStream* bounded_file_stream(int fd, std::uint64_t size);

}  // namespace vexa3d
