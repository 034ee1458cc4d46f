// The wanted-MD5 set: which texts take an entry, which stored texts find one, and lookups
// among keys that differ in a single digit.
#include "osu/localmap/md5_wanted.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "osu/localmap/md5.h"

namespace {

using osu::Md5Wanted;

const std::string kA = "d41d8cd98f00b204e9800998ecf8427e";
const std::string kB = "27d9765612170a9517f0a5e8b4613f06";

TEST(Md5Wanted, TakesOneEntryPerDistinctLowerCaseDigest) {
    struct Case {
        std::string what;
        std::vector<std::string> given;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"in the order given", {kB, kA}, {kB, kA}},
        {"twice", {kA, kB, kA}, {kA, kB}},
        {"upper case never matches", {"D41D8CD98F00B204E9800998ECF8427E", kB}, {kB}},
        {"one upper-case letter", {"d41d8cd98f00b204e9800998ecf8427E"}, {}},
        {"short, long, empty", {kA.substr(1), kA + "0", ""}, {}},
        {"not hex", {"g41d8cd98f00b204e9800998ecf8427e", kA}, {kA}},
        {"white space", {" " + kA.substr(1), kA.substr(1) + "\n"}, {}},
    };
    for (const auto& c : cases) {
        const Md5Wanted wanted(c.given);
        ASSERT_EQ(wanted.size(), c.entries.size()) << c.what;
        EXPECT_EQ(wanted.empty(), c.entries.empty()) << c.what;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(wanted.text(i), c.entries[i]) << c.what;
            EXPECT_EQ(wanted.find(c.entries[i]), i) << c.what;
        }
    }
}

TEST(Md5Wanted, FindsStoredTextsOfEitherCase) {
    const Md5Wanted wanted = {kA, kB};
    struct Case {
        std::string stored;
        std::size_t entry;
    };
    const Case cases[] = {
        {kA, 0},
        {kB, 1},
        {"D41D8CD98F00B204E9800998ECF8427E", 0},
        {"27D9765612170a9517f0a5e8b4613F06", 1},
        {"d41d8cd98f00b204e9800998ecf8427f", Md5Wanted::npos},  // last digit differs
        {"e41d8cd98f00b204e9800998ecf8427e", Md5Wanted::npos},  // first digit differs
        {kA.substr(0, 31), Md5Wanted::npos},
        {kA + "e", Md5Wanted::npos},
        {kA.substr(0, 31) + "G", Md5Wanted::npos},
        {kA.substr(0, 31) + "\xC3", Md5Wanted::npos},
        // The bytes just outside each range of digits, in either half.
        {kA.substr(0, 16) + "/" + kA.substr(17), Md5Wanted::npos},
        {kA.substr(0, 16) + ":" + kA.substr(17), Md5Wanted::npos},
        {kA.substr(0, 16) + "@" + kA.substr(17), Md5Wanted::npos},
        {kA.substr(0, 16) + "`" + kA.substr(17), Md5Wanted::npos},
        {"g" + kA.substr(1), Md5Wanted::npos},
        {kA.substr(0, 8) + "\x01" + kA.substr(9), Md5Wanted::npos},  // becomes '!' when the case bit is set
        {kA.substr(0, 8) + "\xB8" + kA.substr(9), Md5Wanted::npos},  // '8' with the high bit set
        {std::string(32, '\0'), Md5Wanted::npos},
        {"", Md5Wanted::npos},
    };
    for (const auto& c : cases) EXPECT_EQ(wanted.find(c.stored), c.entry) << c.stored;
    EXPECT_EQ(Md5Wanted().find(kA), Md5Wanted::npos);
    EXPECT_EQ(Md5Wanted({kA.substr(1)}).find(kA.substr(1)), Md5Wanted::npos);
}

TEST(Md5Wanted, ParsesEveryByteValueInEveryWordOfTheText) {
    // Each byte value at the first and last place of each group of eight: it is a digit of
    // the key when it is a hex digit of either case, otherwise the text is no MD5 at all. Only
    // a text all in lower case takes an entry, and the entry is found by either case.
    const std::string lower_base = "0123456789abcdef0123456789abcdef";
    const std::string mixed_base = "0123456789ABCDEF0123456789abcDEF";
    for (const std::string& base : {lower_base, mixed_base}) {
        for (const std::size_t at : {0, 7, 8, 15, 16, 23, 24, 31}) {
            for (int b = 0; b < 256; ++b) {
                const char c = static_cast<char>(b);
                std::string text = base;
                text[at] = c;
                const bool lower = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                const bool upper = c >= 'A' && c <= 'F';
                const std::string where = base + " " + std::to_string(at) + " " +
                                          std::to_string(b);
                Md5Wanted::Key key;
                ASSERT_EQ(Md5Wanted::parse(text, key), lower || upper) << where;
                if (base == lower_base) {
                    EXPECT_EQ(Md5Wanted({text}).size(), lower ? 1u : 0u) << where;
                }
                if (!(lower || upper)) continue;
                for (std::size_t k = 0; k < 32; ++k) {
                    const char d = k == at ? c : base[k];
                    const int expected = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
                    const std::uint64_t half = k < 16 ? key.high : key.low;
                    ASSERT_EQ(static_cast<int>((half >> (4 * (15 - k % 16))) & 0x0F), expected)
                        << where << " digit " << k;
                }
                std::string lowered = text;
                for (char& d : lowered) {
                    if (d >= 'A' && d <= 'F') d = static_cast<char>(d - 'A' + 'a');
                }
                EXPECT_EQ(Md5Wanted({lowered}).find(text), 0u) << where;
            }
        }
    }
}

TEST(Md5Wanted, BuildsFromASetAndKeepsEveryEntryApart) {
    // Real digests, then keys alike in all but one digit of either half: each must find its
    // own entry and none may find a neighbour's.
    std::unordered_set<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.insert(osu::md5_hex(std::to_string(i)));
    const std::string base(32, '0');
    static const char kDigits[] = "0123456789abcdef";
    for (const std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{31}}) {
        for (const char d : std::string(kDigits + 1)) {
            std::string t = base;
            t[at] = d;
            texts.insert(t);
        }
    }
    texts.insert(base);
    const Md5Wanted wanted(texts);
    ASSERT_EQ(wanted.size(), texts.size());
    std::unordered_set<std::size_t> entries;
    for (const std::string& t : texts) {
        const std::size_t entry = wanted.find(t);
        ASSERT_NE(entry, Md5Wanted::npos) << t;
        EXPECT_EQ(wanted.text(entry), t);
        entries.insert(entry);
    }
    EXPECT_EQ(entries.size(), texts.size());
    for (int i = 5000; i < 6000; ++i) {
        EXPECT_EQ(wanted.find(osu::md5_hex(std::to_string(i))), Md5Wanted::npos);
    }
    EXPECT_EQ(wanted.find(std::string(31, '0') + "g"), Md5Wanted::npos);
}

}  // namespace
