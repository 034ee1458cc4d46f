// Unicode character classes and case mapping as the desktop's text library knows them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A letter or a digit of any script (alphabetic or numeric).
bool is_letter_or_digit(char32_t c);

// The full Unicode lower-case form, the same in every locale: each character's own lower case,
// U+0130 as "i" and a combining dot above (its one unconditional two-character mapping), and a
// capital sigma as the final form when it ends a word (a cased letter before it, none after it,
// case-ignorable characters such as marks and apostrophes skipped on both sides). Bytes that
// are not valid UTF-8 are copied as they are.
std::string unicode_lower(std::string_view text);

}  // namespace platform
