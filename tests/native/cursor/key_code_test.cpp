/*
 * Checks the two ways a key setting becomes a virtual-key code: a bare key name, and the text of a
 * configuration file searched for a given setting. The name translation is run over one table in
 * which an empty optional stands for a name that must be refused. The configuration lookup rests
 * on the same names, and passes over a line whose value is not one of them.
 */
#include "cursor/key_code.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    std::string name;
    std::optional<std::uint32_t> code;
};

TEST(KeyCodeFromName, TranslatesTheNamesOsuWrites) {
    // The numbered families count up from a base: NumPad9 is 0x60 + 9 = 0x69 and F24 is 0x70 + 23
    // = 0x87. A plus sign before the number is accepted, a minus sign or a number out of range is
    // not. NumPad and F must be written in this case, while the Oem names and single letters match
    // in either.
    const Case cases[] = {
        {"z", 0x5A},
        {"Z", 0x5A},
        {" Z ", 0x5A},
        {"\tx\r", 0x58},
        {"7", 0x37},
        {"D7", 0x37},
        {"d7", 0x37},
        {"D0", 0x30},
        {"Dx", std::nullopt},
        {"NumPad0", 0x60},
        {"NumPad9", 0x69},
        {"NumPad+5", 0x65},
        {"NumPad10", std::nullopt},
        {"NumPad-1", std::nullopt},
        {"numpad1", std::nullopt},
        {"NumPad", std::nullopt},
        {"F1", 0x70},
        {"F24", 0x87},
        {"F+3", 0x72},
        {"F0", std::nullopt},
        {"F25", std::nullopt},
        {"f1", std::nullopt},
        {"F99999999999999999999", std::nullopt},
        {"OemCloseBrackets", 0xDD},
        {"oemclosebrackets", 0xDD},
        {"LShiftKey", 0xA0},
        {"RShiftKey", 0xA1},
        {"Return", 0x0D},
        {"Enter", 0x0D},
        {"Menu", 0xA4},
        {"RMenu", 0xA5},
        {"Space", 0x20},
        {"Back", 0x08},
        {"OemPeriod", 0xBE},
        {"Oem102", 0xE2},
        {"LControlKey", 0xA2},
        {"CapsLock", 0x14},
        {"shift", std::nullopt},
        {"control", std::nullopt},
        {"alt", std::nullopt},
        {"escape", std::nullopt},
        {"lshift", std::nullopt},
        {"!", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cursor::key_code_from_name(c.name), c.code) << "name '" << c.name << "'";
    }
}

TEST(StableCfgKeyCode, TakesTheFirstLineNamingAKnownKey) {
    EXPECT_EQ(cursor::stable_cfg_key_code("keyOsuLeft = Bogus\nkeyOsuLeft = Z", "keyOsuLeft"), 0x5Au);
    EXPECT_EQ(cursor::stable_cfg_key_code("keyOsuLeft = X\nkeyOsuLeft = Z", "keyOsuLeft"), 0x58u);
    EXPECT_EQ(cursor::stable_cfg_key_code("keyOsuRight = D1", "keyOsuRight"), 0x31u);
    // The setting's own name is matched by case, so the first line does not count although Z is a
    // known key; the second matches but names no key.
    EXPECT_EQ(cursor::stable_cfg_key_code("keyosuleft = Z\nkeyOsuLeft = Bogus", "keyOsuLeft"),
              std::nullopt);
}

}  // namespace
