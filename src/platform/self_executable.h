// The file this process runs from, for restarts and for updates that replace it.
#pragma once

#include <string>

namespace platform {

// The executable's absolute path, or empty when the system does not say. Ask while the program
// starts: once an update has replaced the file, the system names the old, deleted one (this
// drops the mark it then adds, so the path still names where the program lives).
std::string self_executable_path();

}  // namespace platform
