/*
 * Classifies and lowercases Unicode text with GLib's per-character functions. unicode_lower first
 * decodes the whole string into a list, because the lowercase of a capital sigma depends on the
 * characters on both sides of it, then writes the result in one pass over that list. Bytes that
 * are not valid UTF-8 are copied through unchanged.
 */
#include <glib.h>

#include "platform/text.h"
#include "platform/unicode_classes.h"

#include <vector>

namespace platform {

bool is_letter_or_digit(char32_t c) { return g_unichar_isalnum(static_cast<gunichar>(c)) != 0; }

namespace {

// GLib's own g_utf8_strdown follows the process locale (a Turkish "I" becomes a dotless "ı"):
// names are compared the same everywhere, so the mapping is done here one character at a time.

bool is_cased(gunichar c) {
    return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c);
}

// Characters the sigma search steps over, such as combining accents and apostrophes, because they
// do not end a word.
bool is_case_ignorable(gunichar c) {
    switch (g_unichar_type(c)) {
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
        case G_UNICODE_FORMAT:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_MODIFIER_SYMBOL:
            return true;
        default:
            break;
    }
    // Word_Break MidLetter, MidNumLet and Single_Quote.
    switch (c) {
        case 0x0027: case 0x002E: case 0x003A: case 0x00B7: case 0x0387: case 0x055F:
        case 0x05F4: case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13:
        case 0xFE52: case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
            return true;
        default:
            return false;
    }
}

struct Decoded {
    std::size_t at;
    std::size_t len;  // 0: an invalid byte
    char32_t c;
};

void append_utf8(std::string& out, gunichar c) {
    char buf[6];
    const int n = g_unichar_to_utf8(c, buf);
    out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string unicode_lower(std::string_view text) {
    std::vector<Decoded> chars;
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t n = utf8_decode(text.substr(i), c);
        chars.push_back({i, n, c});
        // An invalid byte gets an entry of its own and moves on by one, so the loop always ends.
        i += n ? n : 1;
    }
    // The len test makes an invalid byte neither cased nor ignorable, so it stops the search for a
    // neighbour.
    auto cased_at = [&](std::size_t k) { return chars[k].len && is_cased(chars[k].c); };
    auto ignorable_at = [&](std::size_t k) {
        return chars[k].len && is_case_ignorable(chars[k].c);
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const Decoded& d = chars[k];
        if (!d.len) {
            out.push_back(text[d.at]);
            continue;
        }
        // Its lowercase is two code points, "i" and the combining dot U+0307, which
        // g_unichar_tolower cannot return as one.
        if (d.c == 0x0130) {
            out += "i\xCC\x87";
            continue;
        }
        // Sigma takes its final form U+03C2 only with a cased letter before it and none after,
        // ignorable characters skipped: "ΑΣ" ends in "ς", while "ΑΣ'Α" and a lone "Σ" get "σ".
        if (d.c == 0x03A3) {
            std::size_t b = k;
            while (b > 0 && ignorable_at(b - 1)) --b;
            const bool after_cased = b > 0 && cased_at(b - 1);
            std::size_t a = k + 1;
            while (a < chars.size() && ignorable_at(a)) ++a;
            const bool before_cased = a < chars.size() && cased_at(a);
            append_utf8(out, after_cased && !before_cased ? 0x03C2 : 0x03C3);
            continue;
        }
        append_utf8(out, g_unichar_tolower(static_cast<gunichar>(d.c)));
    }
    return out;
}

}  // namespace platform
