/*
 * Rings the default display's bell, doing nothing when there is none.
 */
#include <gdk/gdk.h>

#include "platform/warning_sound.h"

namespace platform {

void warning_sound() {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

}  // namespace platform
