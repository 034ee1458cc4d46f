/*
 * Counts UTF-8 characters and tests for ASCII hex digits.
 */
#include "osu/text.h"

namespace osu {

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        // Continuation bytes have the form 10xxxxxx; skipping them counts C3 A9 once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace osu
