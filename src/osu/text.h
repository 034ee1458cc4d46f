// Text rules for the readers of osu!'s own files: the shared UTF-8 repair (a stray byte never
// fails a read), Unicode white space and ASCII-only lowering, plus the counts the readers need.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace osu {

using platform::ascii_iequal;
using platform::ascii_lower;
using platform::trim_unicode_space;
using platform::trim_unicode_space_start;
using platform::utf8_lossy;

// The number of characters of valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

bool is_hex_digit(char c);

}  // namespace osu
