// osu!stable's collection.db: hand-made byte strings for every failure, and the real file.
#include "osu/installations/collection_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using osu::read_collection_db;

// Builds collection.db images from small byte helpers and checks what read_collection_db makes of
// them, either the exact error sentence or the parsed collections. The layout produced is a
// four-byte version, a four-byte collection count, then for each collection a name, an MD5 count
// and that many MD5 strings. The last test reads a real file and checks the reader against a
// separate scan of the raw bytes.
std::string bytes_of(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// Little-endian, lowest byte first: 20200907 is 0x01343DCB and becomes CB 3D 34 01. The top byte
// needs no mask because v has only 32 bits.
std::string u32(std::uint32_t v) {
    return bytes_of({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                     static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
}

// Marker 0x0B, one length byte, then the text. This holds up to 127 bytes only, since a set high
// bit in a length byte says that another follows; longer lengths are spelt out by hand in the
// tests.
std::string str(const std::string& text) {
    return bytes_of({0x0B, static_cast<int>(text.size())}) + text;
}

const std::string kVersion = u32(20200907);
const std::string kMd5 = "0123456789abcdef0123456789abcdef";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(CollectionDb, FailsWithTheRightSentence) {
    const std::string soon(osu::kCollectionDbEndsTooSoon);
    const std::string malformed(osu::kCollectionDbMalformed);
    struct Case {
        std::string what;
        std::string bytes;
        std::string error;
    };
    // Running out inside the header, a length, a text or an MD5 count gives the "soon" sentence. A
    // string that is due but has no valid marker gives "malformed", even when the bytes simply end
    // there. That is why a count of 0xFFFFFFFF is malformed: the one entry present reads, then the
    // next marker is missing. The length FF FF FF FF 0F is well formed and means 4294967295, so
    // there it is the text that runs out.
    const Case cases[] = {
        {"empty", "", soon},
        {"seven bytes", std::string(7, '\0'), soon},
        {"count 1, nothing after", kVersion + u32(1), malformed},
        {"bad marker", kVersion + u32(1) + bytes_of({0x05}), malformed},
        {"marker is the last byte", kVersion + u32(1) + bytes_of({0x0B}), soon},
        {"length runs out", kVersion + u32(1) + bytes_of({0x0B, 0x80}), soon},
        {"five-byte length not ended",
         kVersion + u32(1) + bytes_of({0x0B, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), malformed},
        {"text shorter than its length", kVersion + u32(1) + bytes_of({0x0B, 0x05}) + "abc", soon},
        {"no MD5 count", kVersion + u32(1) + str("a") + bytes_of({0, 0, 0}), soon},
        {"MD5 due at the end", kVersion + u32(1) + str("a") + u32(1), malformed},
        {"huge collection count", kVersion + u32(0xFFFFFFFF) + str("a") + u32(0), malformed},
        {"huge MD5 count", kVersion + u32(1) + str("a") + u32(0xFFFFFFFF) + str(kMd5), malformed},
        {"huge string length", kVersion + u32(1) + bytes_of({0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
         soon},
    };
    for (const auto& c : cases) {
        auto got = read_collection_db(c.bytes);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error(), c.error) << c.what;
    }
}

TEST(CollectionDb, ReadsCollectionsAndKeepsOnlyHexMd5s) {
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
    // The first collection announces six MD5 strings: upper case, lower case, 31 characters, 33
    // characters, one with a "g", and an empty one. The length 80 01 of the third name is 0 + 1 *
    // 128 = 128.
    const std::string bytes =
        kVersion + u32(3) +
        // empty name; upper-case MD5 lowered, a duplicate kept, bad ones dropped
        bytes_of({0x00}) + u32(6) + str(upper) + str(kMd5) + str(kMd5.substr(0, 31)) +
        str(kMd5 + "0") + str("0123456789abcdeg0123456789abcdef") + bytes_of({0x00}) +
        // invalid UTF-8 in the name; all MD5s dropped
        str(bytes_of({'x', 0xC3, 0x28})) + u32(1) + str("nope") +
        // a name longer than 127 bytes needs a two-byte length
        bytes_of({0x0B, 0x80, 0x01}) + std::string(128, 'n') + u32(0) +
        // bytes after the last collection do not matter
        "trailing";
    auto got = read_collection_db(bytes);
    ASSERT_TRUE(got) << got.error();
    const auto& c = got.value();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].name, "");
    EXPECT_EQ(c[0].md5s, (std::vector<std::string>{kMd5, kMd5}));
    // 0xC3 opens a two-byte sequence but 0x28 cannot continue it, so only 0xC3 turns into U+FFFD
    // (EF BF BD) and the "(" stays.
    EXPECT_EQ(c[1].name, "x\xEF\xBF\xBD(");
    EXPECT_TRUE(c[1].md5s.empty());
    EXPECT_EQ(c[2].name, std::string(128, 'n'));

    auto none = read_collection_db(kVersion + u32(0));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none.value().empty());
}

TEST(CollectionDb, ReadsTheRealFile) {
    const std::string bytes = slurp(MIRELOQUIN_FIXTURES "/stable/collection.db");
    // More than the eight header bytes, so that bytes[4] to bytes[7] below exist.
    ASSERT_GT(bytes.size(), 8u);
    auto got = read_collection_db(bytes);
    ASSERT_TRUE(got) << got.error();

    // The casts to unsigned char stop a byte of 0x80 or more from being sign-extended over the
    // others. The top byte is widened to 32 unsigned bits first, so its shift stays out of an
    // int's sign bit.
    const std::uint32_t count =
        static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
        static_cast<unsigned char>(bytes[6]) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[7])) << 24;
    EXPECT_EQ(got.value().size(), count);

    // Every 0x0B 0x20 followed by 32 hex digits in the bytes is one stored MD5.
    std::vector<std::string> in_bytes, read;
    // 34 is the marker, the length byte and 32 digits. Adding to i, rather than subtracting from
    // the size, cannot wrap on a short file.
    for (std::size_t i = 0; i + 34 <= bytes.size(); ++i) {
        if (bytes[i] != 0x0B || bytes[i + 1] != 0x20) continue;
        const std::string text = bytes.substr(i + 2, 32);
        if (std::all_of(text.begin(), text.end(),
                        [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); })) {
            // The reader lowers MD5s, so the scanned ones are lowered too before the comparison.
            std::string lower = text;
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            in_bytes.push_back(lower);
        }
    }
    for (const auto& col : got.value()) read.insert(read.end(), col.md5s.begin(), col.md5s.end());
    // Sorting both lists compares the contents without regard to order, while duplicates still
    // have to match in number.
    std::sort(in_bytes.begin(), in_bytes.end());
    std::sort(read.begin(), read.end());
    // Without this, two empty lists would compare equal and the test would prove nothing.
    EXPECT_FALSE(read.empty());
    EXPECT_EQ(read, in_bytes);
}

}  // namespace
