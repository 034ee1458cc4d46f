// Text rules shared by the readers of osu!'s own files: UTF-8 decoded with each bad sequence
// replaced (a stray byte never fails a read), Unicode white space, and ASCII-only lowering.
#pragma once

#include <string>
#include <string_view>

namespace osu {

// The bytes as valid UTF-8, each invalid sequence (maximal subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when the bytes are valid UTF-8 as they stand.
bool utf8_valid(std::string_view bytes);

// Cuts Unicode White_Space (tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) from both ends of UTF-8 text. A byte-order
// mark is not white space and stays.
std::string_view trim_unicode_space(std::string_view text);
std::string_view trim_unicode_space_start(std::string_view text);

// The number of characters of valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// "A" to "Z" become "a" to "z"; no other byte changes.
std::string ascii_lower(std::string_view text);
bool ascii_iequal(std::string_view a, std::string_view b);
bool is_hex_digit(char c);

}  // namespace osu
