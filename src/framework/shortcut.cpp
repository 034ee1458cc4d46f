/*
 * Parses text such as "ctrl+shift+t" into a modifier mask and a canonical key code, writes it back
 * as text, and maps codes to evdev numbers and back. parse_shortcut splits at the plus signs,
 * hands every part but the last to modifier_of and the last to canonical_code. The keys table
 * serves both the name lookup and the number lookups, and each code that parse_shortcut accepts
 * has a row there.
 */
#include "framework/shortcut.h"
#include "platform/text.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace framework {
namespace {

// The names are literals that live as long as the program, which is why w3c_code_for_evdev can
// return a view of one.
struct KeyRow {
    std::string_view code;
    int evdev;
};

// W3C UI Events `code` names and the Linux evdev numbers of the same physical keys
// (linux/input-event-codes.h). X11 keycodes under the evdev driver are these plus 8.
constexpr KeyRow keys[] = {
    {"Escape", 1}, {"Digit1", 2}, {"Digit2", 3}, {"Digit3", 4}, {"Digit4", 5}, {"Digit5", 6},
    {"Digit6", 7}, {"Digit7", 8}, {"Digit8", 9}, {"Digit9", 10}, {"Digit0", 11}, {"Minus", 12},
    {"Equal", 13}, {"Backspace", 14}, {"Tab", 15}, {"KeyQ", 16}, {"KeyW", 17}, {"KeyE", 18},
    {"KeyR", 19}, {"KeyT", 20}, {"KeyY", 21}, {"KeyU", 22}, {"KeyI", 23}, {"KeyO", 24},
    {"KeyP", 25}, {"BracketLeft", 26}, {"BracketRight", 27}, {"Enter", 28}, {"ControlLeft", 29},
    {"KeyA", 30}, {"KeyS", 31}, {"KeyD", 32}, {"KeyF", 33}, {"KeyG", 34}, {"KeyH", 35},
    {"KeyJ", 36}, {"KeyK", 37}, {"KeyL", 38}, {"Semicolon", 39}, {"Quote", 40}, {"Backquote", 41},
    {"ShiftLeft", 42}, {"Backslash", 43}, {"KeyZ", 44}, {"KeyX", 45}, {"KeyC", 46}, {"KeyV", 47},
    {"KeyB", 48}, {"KeyN", 49}, {"KeyM", 50}, {"Comma", 51}, {"Period", 52}, {"Slash", 53},
    {"ShiftRight", 54}, {"NumpadMultiply", 55}, {"AltLeft", 56}, {"Space", 57}, {"CapsLock", 58},
    {"F1", 59}, {"F2", 60}, {"F3", 61}, {"F4", 62}, {"F5", 63}, {"F6", 64}, {"F7", 65},
    {"F8", 66}, {"F9", 67}, {"F10", 68}, {"NumLock", 69}, {"ScrollLock", 70}, {"Numpad7", 71},
    {"Numpad8", 72}, {"Numpad9", 73}, {"NumpadSubtract", 74}, {"Numpad4", 75}, {"Numpad5", 76},
    {"Numpad6", 77}, {"NumpadAdd", 78}, {"Numpad1", 79}, {"Numpad2", 80}, {"Numpad3", 81},
    {"Numpad0", 82}, {"NumpadDecimal", 83}, {"IntlBackslash", 86}, {"F11", 87}, {"F12", 88},
    {"IntlRo", 89}, {"NumpadEnter", 96}, {"ControlRight", 97}, {"NumpadDivide", 98},
    {"PrintScreen", 99}, {"AltRight", 100}, {"Home", 102}, {"ArrowUp", 103}, {"PageUp", 104},
    {"ArrowLeft", 105}, {"ArrowRight", 106}, {"End", 107}, {"ArrowDown", 108}, {"PageDown", 109},
    {"Insert", 110}, {"Delete", 111}, {"AudioVolumeMute", 113}, {"AudioVolumeDown", 114},
    {"AudioVolumeUp", 115}, {"NumpadEqual", 117}, {"Pause", 119}, {"NumpadComma", 121},
    {"IntlYen", 124}, {"MetaLeft", 125}, {"MetaRight", 126}, {"ContextMenu", 127},
    {"MediaTrackNext", 163}, {"MediaPlayPause", 164}, {"MediaTrackPrevious", 165}, {"MediaStop", 166},
    {"F13", 183}, {"F14", 184}, {"F15", 185}, {"F16", 186}, {"F17", 187}, {"F18", 188},
    {"F19", 189}, {"F20", 190}, {"F21", 191}, {"F22", 192}, {"F23", 193}, {"F24", 194},
};

// Short names people write in settings for a few keys.
constexpr std::pair<std::string_view, std::string_view> aliases[] = {
    {"up", "ArrowUp"},      {"down", "ArrowDown"}, {"left", "ArrowLeft"}, {"right", "ArrowRight"},
    {"esc", "Escape"},      {"return", "Enter"},   {"del", "Delete"},     {"plus", "Equal"},
    {"pgup", "PageUp"},     {"pgdn", "PageDown"},
};

std::string lower(std::string_view s) { return platform::ascii_lower(s); }

// The casts are needed because std::isspace is undefined for negative values, which non-ASCII
// bytes give where char is signed. Text of nothing but whitespace comes back empty.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Tries single letters and digits, then the aliases, then full codes without regard to case: "o"
// and "KEYO" both give "KeyO", "esc" gives "Escape". The result has the table's spelling, not the
// user's, because Shortcut's comparison and evdev_code match exactly.
std::optional<std::string> canonical_code(std::string_view key) {
    std::string k = lower(key);
    // ASCII cases are 32 apart: 'o' is 111, and 111 - 32 = 79 is 'O'.
    if (k.size() == 1 && k[0] >= 'a' && k[0] <= 'z') return "Key" + std::string(1, static_cast<char>(k[0] - 32));
    if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') return "Digit" + k;
    for (const auto& [alias, code] : aliases)
        if (alias == k) return std::string(code);
    for (const KeyRow& row : keys)
        if (lower(row.code) == k) return std::string(row.code);
    return std::nullopt;
}

// Expects lower-case input, which parse_shortcut supplies. "commandorcontrol" counts as Control,
// while "command" alone is Super.
std::optional<std::uint8_t> modifier_of(const std::string& m) {
    if (m == "shift") return mod_shift;
    if (m == "ctrl" || m == "control" || m == "commandorcontrol" || m == "cmdorctrl" || m == "cmdorcontrol" ||
        m == "commandorctrl")
        return mod_control;
    if (m == "alt" || m == "option") return mod_alt;
    if (m == "super" || m == "meta" || m == "cmd" || m == "command") return mod_super;
    return std::nullopt;
}

}  // namespace

// The fixed order gives equal shortcuts equal text: "shift+ctrl+t" comes out as "Ctrl+Shift+KeyT",
// which parses back to the same shortcut.
std::string Shortcut::text() const {
    std::string out;
    if (modifiers & mod_control) out += "Ctrl+";
    if (modifiers & mod_alt) out += "Alt+";
    if (modifiers & mod_shift) out += "Shift+";
    if (modifiers & mod_super) out += "Super+";
    return out + code;
}

Result<Shortcut> parse_shortcut(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        // For "ctrl+t" the plus is at 4, so the first part is "ctrl" and start becomes 5; the next
        // round finds no plus and takes the rest, "t".
        parts.push_back(trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    const std::string shown(text);
    // Empty text yields one empty part, and "Ctrl+" or "Ctrl++" ends in one, so a plus sign can't
    // name the key; the alias "plus" does that.
    if (parts.empty() || parts.back().empty()) return fail("Couldn't identify \"" + shown + "\" as a valid shortcut: no key");
    Shortcut out;
    // Stops before the last part, which is the key. An empty part in between, as in "Ctrl++T",
    // fails as an unknown modifier.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto m = modifier_of(lower(parts[i]));
        if (!m) return fail("Couldn't identify \"" + parts[i] + "\" as a valid modifier in \"" + shown + "\"");
        // Bits are combined with OR, so a repeated modifier changes nothing: "ctrl+control+t"
        // equals "ctrl+t".
        out.modifiers |= *m;
    }
    auto code = canonical_code(parts.back());
    if (!code) return fail("Couldn't identify \"" + parts.back() + "\" as a valid key in \"" + shown + "\"");
    out.code = *code;
    return out;
}

// Needs the canonical spelling: "KeyO" gives 24, "keyo" gives nothing.
std::optional<int> evdev_code(std::string_view w3c_code) {
    for (const KeyRow& row : keys)
        if (row.code == w3c_code) return row.evdev;
    return std::nullopt;
}

std::optional<std::string_view> w3c_code_for_evdev(int evdev) {
    for (const KeyRow& row : keys)
        if (row.evdev == evdev) return row.code;
    return std::nullopt;
}

}  // namespace framework
