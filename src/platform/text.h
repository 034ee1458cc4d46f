// The text rules every area shares: UTF-8 checked and repaired the way Unicode recommends (one
// U+FFFD per maximal bad subpart, so a stray byte never fails a read and never swallows the
// valid text after it), Unicode white space, and ASCII-only case folding for names that must not
// change with the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The length of the valid UTF-8 sequence at the start of the text (1 to 4) with its code point,
// or 0 when the text is empty or starts with an invalid sequence (overlong forms, surrogates and
// values past U+10FFFF are invalid).
std::size_t utf8_decode(std::string_view text, char32_t& code_point);

// The bytes as valid UTF-8, each invalid sequence (maximal subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// utf8_lossy's text appended to `out`, runs of ASCII copied at once: a caller that builds many
// names in one kept string allocates nothing once it has grown.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// True when the bytes are valid UTF-8 as they stand.
bool utf8_valid(std::string_view bytes);

// Unicode White_Space: tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000. A byte-order mark is not white space.
bool unicode_space(char32_t code_point);

// Cuts Unicode white space from both ends (or the start) of UTF-8 text; an invalid byte counts
// as text and stops the cut.
std::string_view trim_unicode_space(std::string_view text);
std::string_view trim_unicode_space_start(std::string_view text);

// "A" to "Z" match "a" to "z"; every other byte only itself.
bool ascii_iequal(std::string_view a, std::string_view b);

// "A" to "Z" become "a" to "z"; no other byte changes.
std::string ascii_lower(std::string_view text);

// An unsigned decimal number: ASCII digits only, after an optional "+"; none for an empty text,
// any other byte, or a value past 64 bits.
std::optional<std::uint64_t> parse_decimal(std::string_view text);

}  // namespace platform
