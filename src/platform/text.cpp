#include "platform/text.h"

#include <limits>

namespace platform {
namespace {

// How a lead byte goes on: the number of continuation bytes it needs and the range the first of
// them must fall in (narrower after E0, ED, F0 and F4, which is what rules out overlong forms,
// surrogates and values past U+10FFFF). need < 0 marks a byte that never starts a sequence.
struct Lead {
    int need;
    unsigned char lo, hi;
    char32_t bits;
};

Lead lead_of(unsigned char b) {
    if (b < 0x80) return {0, 0x80, 0xBF, b};
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, static_cast<char32_t>(b & 0x1F)};
    if (b >= 0xE0 && b <= 0xEF) {
        return {2, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF),
                static_cast<char32_t>(b & 0x0F)};
    }
    if (b >= 0xF0 && b <= 0xF4) {
        return {3, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF),
                static_cast<char32_t>(b & 0x07)};
    }
    return {-1, 0, 0, 0};
}

// Bytes of the sequence at the start of s that fit its lead byte, up to the whole sequence: the
// whole length when it is valid, else the maximal subpart to replace with one U+FFFD (at least 1).
// *valid tells which.
std::size_t sequence_at(std::string_view s, bool* valid, char32_t* code_point) {
    const Lead lead = lead_of(static_cast<unsigned char>(s[0]));
    *valid = false;
    if (lead.need < 0) return 1;
    char32_t cp = lead.bits;
    const auto need = static_cast<std::size_t>(lead.need);
    for (std::size_t k = 1; k <= need; ++k) {
        if (k >= s.size()) return k;
        const auto b = static_cast<unsigned char>(s[k]);
        if (b < (k == 1 ? lead.lo : 0x80) || b > (k == 1 ? lead.hi : 0xBF)) return k;
        cp = (cp << 6) | (b & 0x3F);
    }
    *valid = true;
    *code_point = cp;
    return need + 1;
}

}  // namespace

std::size_t utf8_decode(std::string_view text, char32_t& code_point) {
    if (text.empty()) return 0;
    bool valid = false;
    const std::size_t n = sequence_at(text, &valid, &code_point);
    return valid ? n : 0;
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t ascii = 0;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
        out.append(bytes.substr(0, ascii));
        bytes.remove_prefix(ascii);
        if (bytes.empty()) break;
        bool valid = false;
        char32_t cp = 0;
        const std::size_t n = sequence_at(bytes, &valid, &cp);
        if (valid)
            out.append(bytes.substr(0, n));
        else
            out.append("\xEF\xBF\xBD");
        bytes.remove_prefix(n);
    }
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_utf8_lossy(out, bytes);
    return out;
}

bool utf8_valid(std::string_view bytes) {
    while (!bytes.empty()) {
        char32_t cp = 0;
        const std::size_t n = utf8_decode(bytes, cp);
        if (n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

bool unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode_space_start(std::string_view text) {
    char32_t cp = 0;
    while (const std::size_t n = utf8_decode(text, cp)) {
        if (!unicode_space(cp)) break;
        text.remove_prefix(n);
    }
    return text;
}

std::string_view trim_unicode_space(std::string_view text) {
    text = trim_unicode_space_start(text);
    // From the end: the last lead byte within reach must begin a white-space character that runs
    // exactly to the end (no white space takes four bytes).
    for (;;) {
        std::size_t n = 1;
        while (n < 3 && n < text.size() &&
               (static_cast<unsigned char>(text[text.size() - n]) & 0xC0) == 0x80)
            ++n;
        if (n > text.size()) break;
        char32_t cp = 0;
        if (utf8_decode(text.substr(text.size() - n), cp) != n || !unicode_space(cp)) break;
        text.remove_suffix(n);
    }
    return text;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace platform
