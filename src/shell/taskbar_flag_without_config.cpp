// The configuration library defines this flag in the program; a build without that library
// (one area alone, with its tests) has it from here.
#include "config/startup_settings.h"

namespace config {
std::atomic<bool> TASKBAR_KEEP{true};
}
