// Bytes held in an anonymous memory file instead of on the heap, so that
// they can be served by descriptor as a picked file is (file_handles.h).
#pragma once

#include <string_view>

namespace vexa3d {

// A memory file holding `bytes`, sealed so that nothing changes it any
// more; its descriptor (close-on-exec), or -1 with errno set.
int sealed_memory_file(std::string_view bytes, const char* name);

}  // namespace vexa3d
