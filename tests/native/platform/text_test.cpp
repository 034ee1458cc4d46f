// The shared UTF-8 repair and white-space rules, byte for byte: every area that shows outside
// text (the readers of osu!'s files, curl's output, request headers, file names) goes through it.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct LossyCase {
    const char* what;
    std::string in;
    std::string out;
};

TEST(Utf8Lossy, OneReplacementPerMaximalBadSubpart) {
    const std::vector<LossyCase> cases = {
        {"empty", "", ""},
        {"ascii with a NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"three-byte", "\xE2\x9C\x93", "\xE2\x9C\x93"},
        {"four-byte emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"first four-byte value", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
        {"last code point U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"just below the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"just above the surrogates", "\xEE\x80\x80", "\xEE\x80\x80"},
        {"U+FFFD itself stays", R, R},
        // Overlong forms: the lead byte is refused on its own, so each byte is one replacement.
        {"overlong slash C0 AF", "\xC0\xAF", times(R, 2)},
        {"overlong C1 BF", "\xC1\xBF", times(R, 2)},
        {"overlong three-byte", "\xE0\x80\xAF", times(R, 3)},
        {"overlong three-byte below U+0800", "\xE0\x9F\xBF", times(R, 3)},
        {"overlong four-byte", "\xF0\x80\x80\xAF", times(R, 4)},
        {"overlong four-byte below U+10000", "\xF0\x8F\xBF\xBF", times(R, 4)},
        // Surrogates are not scalar values.
        {"high surrogate", "\xED\xA0\x80", times(R, 3)},
        {"low surrogate", "\xED\xBF\xBF", times(R, 3)},
        {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", times(R, 6)},
        // Past U+10FFFF.
        {"U+110000", "\xF4\x90\x80\x80", times(R, 4)},
        {"F5 lead", "\xF5\x80\x80\x80", times(R, 4)},
        {"F7 BF BF BF", "\xF7\xBF\xBF\xBF", times(R, 4)},
        {"five-byte form", "\xF8\x88\x80\x80\x80", times(R, 5)},
        {"FF and FE", "\xFF\xFE", times(R, 2)},
        // Truncated sequences: what was there so far is one replacement, and the next byte starts
        // afresh.
        {"two-byte cut at the end", "a\xC3", "a" + R},
        {"three-byte cut at the end", "\xE2\x82", R},
        {"four-byte cut at the end", "\xF0\x9F\x98", R},
        {"three-byte cut by ASCII",
         "a\xE2\x82"
         "b",
         "a" + R + "b"},
        {"four-byte cut by a lead byte", "\xF0\x9F\xC3\xA9", R + "\xC3\xA9"},
        {"two leads in a row", "\xC3\xC3\xA9", R + "\xC3\xA9"},
        {"lone continuation bytes", "\x80\xBF", times(R, 2)},
        {"valid then extra continuation", "\xC3\xA9\x80", "\xC3\xA9" + R},
        // Unicode's own worked example of maximal subparts.
        {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::utf8_lossy(c.in), c.out) << c.what;
        EXPECT_EQ(platform::utf8_valid(c.in), c.in == c.out) << c.what;
        EXPECT_TRUE(platform::utf8_valid(platform::utf8_lossy(c.in))) << c.what;
    }
}

TEST(Utf8Decode, LengthAndCodePointOfTheFirstCharacter) {
    struct Case {
        std::string in;
        std::size_t length;
        char32_t code_point;
    };
    const std::vector<Case> cases = {
        {"A rest", 1, U'A'},
        {std::string("\0", 1), 1, 0},
        {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xE3\x80\x80x", 3, 0x3000},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    };
    for (const auto& c : cases) {
        char32_t cp = 0xFFFFFFFF;
        EXPECT_EQ(platform::utf8_decode(c.in, cp), c.length) << c.in;
        EXPECT_EQ(cp, c.code_point) << c.in;
    }
    for (const std::string bad :
         {"", "\x80", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF0\x9F\x98"}) {
        char32_t cp = 0;
        EXPECT_EQ(platform::utf8_decode(bad, cp), 0u) << bad;
    }
}

TEST(TrimUnicodeSpace, CutsEveryWhiteSpaceAndNothingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  osu!  ", "osu!"},
        {"\xC2\x85\xC2\xA0value\xE3\x80\x80", "value"},  // U+0085 U+00A0 U+3000
        {"\xE1\x9A\x80\xE2\x80\x8A"
         "a b\xE2\x80\xA8\xE2\x80\xA9",
         "a b"},  // inner space stays
        {"\xE2\x80\xAF"
         "x\xE2\x81\x9F",
         "x"},  // U+202F, U+205F
        {"\xEF\xBB\xBF"
         "bom ",
         "\xEF\xBB\xBF"
         "bom"},  // a BOM is text
        {"\xE2\x80\x8B"
         "zero width",
         "\xE2\x80\x8B"
         "zero width"},  // U+200B is not space
        {"\xC2"
         " a",
         "\xC2"
         " a"},                      // an invalid byte is text
        {"a \x80", "a \x80"},        // a stray continuation byte too
        {"a\xC2\x85\xC2\x85", "a"},  // several multi-byte spaces at the end
        {"\xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::trim_unicode_space(in), out) << in;
    EXPECT_EQ(platform::trim_unicode_space_start(" \xC2\xA0 key = "), "key = ");
}

TEST(AsciiIequal, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(platform::ascii_iequal("osu!.exe", "OSU!.EXE"));
    EXPECT_TRUE(platform::ascii_iequal("", ""));
    EXPECT_FALSE(platform::ascii_iequal("osu", "osu!"));
    EXPECT_FALSE(platform::ascii_iequal("@", "`"));  // next to the letters, not letters
    EXPECT_FALSE(platform::ascii_iequal("[", "{"));
    EXPECT_FALSE(platform::ascii_iequal("\xC3\xA9", "\xC3\x89"));  // é and É stay apart
}

}  // namespace
