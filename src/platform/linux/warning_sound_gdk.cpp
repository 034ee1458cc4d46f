#include "platform/warning_sound.h"

#include <gdk/gdk.h>

namespace platform {

void warning_sound() {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

}  // namespace platform
