#include <glib.h>

#include "platform/unicode_classes.h"

namespace platform {

bool is_letter_or_digit(char32_t c) { return g_unichar_isalnum(static_cast<gunichar>(c)) != 0; }

}  // namespace platform
