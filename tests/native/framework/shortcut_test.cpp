/*
 * Checks that shortcut text is parsed into a modifier set and a key code with one canonical
 * spelling, and that those codes map to Linux evdev key numbers and back.
 */
#include "framework/shortcut.h"

#include <gtest/gtest.h>

namespace {

using namespace framework;

// Short forms expand (t to KeyT, 1 to Digit1, Esc to Escape), case and outer spaces are ignored,
// and a repeated modifier counts once. The canonical text puts Ctrl before Shift whatever the
// input's order.
TEST(ShortcutParser, AcceptsModifiersAndW3CCodes) {
    struct C {
        const char* text;
        std::uint8_t mods;
        const char* code;
        const char* canonical;
    } cases[] = {
        {"Shift+KeyO", mod_shift, "KeyO", "Shift+KeyO"},
        {"ArrowLeft", mod_none, "ArrowLeft", "ArrowLeft"},
        {"ctrl+shift+t", mod_control | mod_shift, "KeyT", "Ctrl+Shift+KeyT"},
        {"Control+Shift+KeyT", mod_control | mod_shift, "KeyT", "Ctrl+Shift+KeyT"},
        {"Alt+A", mod_alt, "KeyA", "Alt+KeyA"},
        {"CommandOrControl+F1", mod_control, "F1", "Ctrl+F1"},
        {"Super+1", mod_super, "Digit1", "Super+Digit1"},
        {" Alt + Enter ", mod_alt, "Enter", "Alt+Enter"},
        {"Esc", mod_none, "Escape", "Escape"},
        {"keyk", mod_none, "KeyK", "KeyK"},
        {"Shift+Shift+KeyO", mod_shift, "KeyO", "Shift+KeyO"},
    };
    for (auto& c : cases) {
        auto r = parse_shortcut(c.text);
        ASSERT_TRUE(r) << c.text << ": " << r.error();
        EXPECT_EQ(r.value().modifiers, c.mods) << c.text;
        EXPECT_EQ(r.value().code, c.code) << c.text;
        EXPECT_EQ(r.value().text(), c.canonical) << c.text;
    }
}

TEST(ShortcutParser, RefusesWhatIsNotAShortcut) {
    // The key must come last and no part may be empty, so "KeyA+Shift" and "Shift++A" both fail.
    for (const char* text : {"", "Shift+", "+", "Hyper+KeyA", "Shift+NotAKey", "KeyA+Shift", "Shift++A"})
        EXPECT_FALSE(parse_shortcut(text)) << text;
}

TEST(ShortcutParser, ModifierSetsCompareExactly) {
    // An extra Alt makes a different shortcut, while order, case and short forms do not.
    EXPECT_NE(parse_shortcut("Ctrl+Alt+Shift+KeyT").value(), parse_shortcut("Ctrl+Shift+KeyT").value());
    EXPECT_EQ(parse_shortcut("shift+ctrl+t").value(), parse_shortcut("Ctrl+Shift+KeyT").value());
}

TEST(EvdevTable, PhysicalKeysNotKeysyms) {
    // On an AZERTY keyboard KeyQ makes an "a": the grab follows the physical key.
    struct C {
        const char* code;
        int evdev;
    } cases[] = {{"KeyQ", 16}, {"KeyA", 30}, {"KeyO", 24}, {"KeyT", 20}, {"ArrowLeft", 105}, {"ArrowRight", 106},
                 {"Enter", 28}, {"Escape", 1}, {"KeyR", 19}, {"KeyK", 37}, {"Digit0", 11}, {"F12", 88},
                 {"Space", 57}, {"Backquote", 41}, {"NumpadEnter", 96}};
    for (auto& c : cases) {
        EXPECT_EQ(evdev_code(c.code), c.evdev) << c.code;
        // The way back must find a value with the same characters, so each pair has to agree in
        // both directions.
        EXPECT_EQ(w3c_code_for_evdev(c.evdev), std::optional<std::string_view>(c.code)) << c.code;
    }
    EXPECT_FALSE(evdev_code("keya"));  // codes are exact once parsed
    // Number 0 is reserved in evdev and stands for no key.
    EXPECT_FALSE(w3c_code_for_evdev(0));
}

}  // namespace
