// The desktop's warning sound, for a key press the program refuses. Main thread only.
#pragma once

namespace platform {

// Nothing happens when there is no display or the desktop has no sound for it.
void warning_sound();

}  // namespace platform
