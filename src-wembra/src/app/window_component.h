// The window component: close, minimise, maximise, drag and the full-screen
// query of the calling window.
#pragma once

#include <string>

#include "lib/reply.h"

namespace vexa3d {

class ShellWindow;

// True when `command` (after "window|") is one of the window operations; it
// is then done and answered.
bool window_call(ShellWindow& window, const std::string& command, const Responder& respond);

}  // namespace vexa3d
