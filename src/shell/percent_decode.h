// Request-header values as the raw-body commands read them: only visible ASCII and tabs count,
// and names the pages percent-encode are decoded back to UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

// "%" and two characters read as a hexadecimal number (a leading "+" allowed, so "%+f" is 0x0F)
// become that byte; everything else is copied; the bytes are then read as UTF-8 with U+FFFD for
// bad sequences. Never fails.
std::string percent_decode_header(std::string_view text);

// The value of a header by case-insensitive name when it holds only visible ASCII and tabs;
// an empty text when it is missing or holds any other byte.
std::string header_text(const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view name);

}  // namespace shell
