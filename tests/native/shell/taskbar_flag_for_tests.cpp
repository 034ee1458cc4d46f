// The configuration library defines this flag in the program; a shell-only build needs it too.
#include "config/startup_settings.h"

namespace config {
std::atomic<bool> TASKBAR_KEEP{true};
}
