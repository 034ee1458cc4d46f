/*
 * Turns the key names written in osu!stable's settings into Windows virtual-key numbers. A name is
 * trimmed and tried as a single letter or digit, then as D plus a digit, a NumPad or F number, and
 * last against a table without regard to case; a name that fits none gives nothing. The settings
 * lookup feeds the values stored under one key through that same conversion.
 */
#include "cursor/key_code.h"

#include <string>
#include <utility>

#include "platform/settings_text.h"

namespace cursor {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, then digits only. Values beyond what any key number needs are refused
// rather than wrapped, so "F4294967297" never turns into F1.
std::optional<long long> parse_decimal(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    long long value = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        // Checked before the multiplication, so value never exceeds 10,000,009 and cannot
        // overflow; 4294967297 is refused once its first seven digits have made 4294967.
        if (value > 1'000'000) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Entries are compared with a lower-cased name, so a key with a capital letter in it would never
// match.
constexpr std::pair<std::string_view, std::uint32_t> kNamedKeys[] = {
    {"back", 0x08},
    {"backspace", 0x08},
    {"tab", 0x09},
    {"enter", 0x0D},
    {"return", 0x0D},
    {"capital", 0x14},
    {"capslock", 0x14},
    {"space", 0x20},
    {"left", 0x25},
    {"up", 0x26},
    {"right", 0x27},
    {"down", 0x28},
    {"shiftkey", 0xA0},
    {"leftshift", 0xA0},
    {"lshiftkey", 0xA0},
    {"rightshift", 0xA1},
    {"rshiftkey", 0xA1},
    {"controlkey", 0xA2},
    {"leftcontrol", 0xA2},
    {"lcontrolkey", 0xA2},
    {"rightcontrol", 0xA3},
    {"rcontrolkey", 0xA3},
    {"menu", 0xA4},
    {"lmenu", 0xA4},
    {"leftalt", 0xA4},
    {"rmenu", 0xA5},
    {"rightalt", 0xA5},
    {"oem1", 0xBA},
    {"oemsemicolon", 0xBA},
    {"oemplus", 0xBB},
    {"oemcomma", 0xBC},
    {"oemminus", 0xBD},
    {"oemperiod", 0xBE},
    {"oem2", 0xBF},
    {"oemquestion", 0xBF},
    {"oem3", 0xC0},
    {"oemtilde", 0xC0},
    {"oem4", 0xDB},
    {"oemopenbrackets", 0xDB},
    {"oem5", 0xDC},
    {"oempipe", 0xDC},
    {"oem6", 0xDD},
    {"oemclosebrackets", 0xDD},
    {"oem7", 0xDE},
    {"oemquotes", 0xDE},
    {"oem102", 0xE2},
    {"oembackslash", 0xE2},
};

}  // namespace

std::optional<std::uint32_t> key_code_from_name(std::string_view name) {
    const std::string_view s = trim(name);
    if (s.empty()) return std::nullopt;

    if (s.size() == 1) {
        const char c = s.front();
        // Letters and digits use their upper-case ASCII value as the code, so both a and A give
        // 0x41.
        if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c);
        if (is_digit(c)) return static_cast<std::uint32_t>(c);
    }
    if (s.size() == 2 && (s[0] == 'D' || s[0] == 'd') && is_digit(s[1])) {
        return static_cast<std::uint32_t>(s[1]);
    }
    // The prefix is matched in its exact case; NumPad7 gives 0x60 + 7 = 0x67, while NumPad10 falls
    // through to the table and finds nothing.
    if (s.size() > 6 && s.substr(0, 6) == "NumPad") {
        if (auto n = parse_decimal(s.substr(6)); n && *n >= 0 && *n <= 9) {
            return static_cast<std::uint32_t>(0x60 + *n);
        }
    }
    if (s.size() > 1 && s.front() == 'F') {
        // F1 gives 0x6F + 1 = 0x70 and F24 gives 0x87; F25 is out of range.
        if (auto n = parse_decimal(s.substr(1)); n && *n >= 1 && *n <= 24) {
            return static_cast<std::uint32_t>(0x6F + *n);
        }
    }

    std::string lower(s);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [key, code] : kNamedKeys) {
        if (key == lower) return code;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> stable_cfg_key_code(std::string_view text, std::string_view key) {
    std::optional<std::uint32_t> code;
    platform::for_each_setting(text, [&](std::string_view k, std::string_view value) {
        if (k != key) return false;
        code = key_code_from_name(value);
        // True only when the key matches and its value names a known key; a matching line with an
        // unknown name returns false and leaves code empty.
        return code.has_value();
    });
    return code;
}

}  // namespace cursor
