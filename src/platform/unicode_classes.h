// Unicode character classes as the desktop's text library knows them.
#pragma once

namespace platform {

// A letter or a digit of any script (alphabetic or numeric).
bool is_letter_or_digit(char32_t c);

}  // namespace platform
