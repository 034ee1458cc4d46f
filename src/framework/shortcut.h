// Global shortcuts: a modifier set plus one key named by its W3C UI Events `code` ("KeyO",
// "ArrowLeft", "Digit1", "F5"). The key is the physical key, whatever the keyboard layout, so the
// key a page captured is the key that is grabbed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace framework {

enum Modifier : std::uint8_t {
    mod_none = 0,
    mod_shift = 1,
    mod_control = 2,
    mod_alt = 4,
    mod_super = 8,
};

struct Shortcut {
    std::uint8_t modifiers = mod_none;
    std::string code;  // canonical W3C code ("KeyO")
    bool operator==(const Shortcut&) const = default;
    std::string text() const;  // "Shift+KeyO", modifiers in the order Ctrl, Alt, Shift, Super
};

enum class ShortcutState { pressed, released };

using ShortcutHandler = std::function<void(const Shortcut&, ShortcutState)>;

// "Shift+KeyO", "ctrl+shift+t", "Alt+A", "CommandOrControl+F1", "ArrowLeft": modifiers are
// case-insensitive (Ctrl/Control/CommandOrControl/CmdOrCtrl, Alt/Option, Shift, Super/Meta/Cmd);
// the key is a W3C code, or a letter/digit/F-key shorthand ("A" is KeyA, "1" Digit1).
Result<Shortcut> parse_shortcut(std::string_view text);

// The Linux evdev key number of a W3C code (X11 keycode = evdev + 8), or nothing.
std::optional<int> evdev_code(std::string_view w3c_code);
// The W3C code of an evdev key number, or nothing.
std::optional<std::string_view> w3c_code_for_evdev(int evdev);

}  // namespace framework
