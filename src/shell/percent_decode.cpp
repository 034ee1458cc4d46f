/*
 * Turns request-header values into text that commands can use. header_text finds a value by name
 * and refuses it whole when one byte falls outside tabs and printable ASCII. percent_decode_header
 * rebuilds the raw bytes first and reads them as UTF-8 only at the end, because one character may
 * be spread over several escapes.
 */
#include "shell/percent_decode.h"

#include <optional>

#include "platform/text.h"
#include "shell/helpers.h"

namespace shell {

namespace {

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// Two characters read as one hexadecimal number the way an integer parser reads them: an
// optional "+" then digits, so "+f" is 15 and "-1" is nothing.
std::optional<unsigned char> hex_pair(char a, char b) {
    if (a == '+') {
        const auto d = hex_digit(b);
        if (!d) return std::nullopt;
        return static_cast<unsigned char>(*d);
    }
    const auto hi = hex_digit(a), lo = hex_digit(b);
    if (!hi || !lo) return std::nullopt;
    return static_cast<unsigned char>(*hi * 16 + *lo);
}

}  // namespace

std::string percent_decode_header(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Both characters after the sign must exist, so a closing "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            if (const auto b = hex_pair(text[i + 1], text[i + 2])) {
                bytes += static_cast<char>(*b);
                i += 3;
                continue;
            }
        }
        // After a failed pair only this one character is copied, so an escape that starts inside
        // the pair still counts: "%%41" gives "%A".
        bytes += text[i];
        ++i;
    }
    return platform::utf8_lossy(bytes);
}

std::string header_text(const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view name) {
    // The first header with the name decides; later duplicates are not tried, even when its value
    // is refused.
    for (const auto& [key, value] : headers) {
        if (!platform::ascii_iequal(key, name)) continue;
        for (const char ch : value) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
        }
        return value;
    }
    return {};
}

}  // namespace shell
