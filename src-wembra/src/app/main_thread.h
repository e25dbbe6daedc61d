// Work handed to the main loop from any thread.
#pragma once

#include <functional>

namespace vexa3d {

// Runs `fn` at once when called on the thread that runs the main loop, and
// queues it there from every other thread, also while no loop runs.
void on_main_thread(std::function<void()> fn);

}  // namespace vexa3d
