// A plain thread that nobody joins: the stream server's listener and request workers, the raw
// mouse reader.
#pragma once

#include <functional>

namespace platform {

// Runs the body on a new detached thread with the default stack; false when the system refuses
// a thread.
bool spawn_detached_thread(std::function<void()> body);

}  // namespace platform
