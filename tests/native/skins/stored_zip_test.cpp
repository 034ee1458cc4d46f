// The stored ZIP writer: the exact bytes of small archives, the CRC of the format's own
// byte-at-a-time table, and bsdtar reading back names and contents.
#include "skins/stored_zip.h"

#include <gtest/gtest.h>

#include <random>

#include "skin_test_kit.h"

namespace {

using namespace skins;

// The CRC-32 as the ZIP format defines it, a byte at a time through the 256-entry table.
std::uint32_t table_crc(std::string_view data) {
    // The table is built on the first call and kept, since a function-local static is initialized
    // just once.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // One step for each bit of the index, lowest bit first. For n = 128 seven shifts bring
            // c down to 1, and the eighth step turns it into 0xEDB88320, which becomes t[128].
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count. With no data the final XOR gives 0,
    // the CRC that the empty file carries in the layout test below.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Writes the low `width` bytes of v, lowest first, as ZIP stores its numbers: le(0x0800, 2) is 00
// 08. The width must stay within 8, since a 64-bit value cannot be shifted further.
std::string le(std::uint64_t v, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

TEST(StoredZip, WritesTheLayoutByteForByte) {
    struct Case {
        std::string what;
        std::vector<ZipEntry> entries;
        std::string expected;
    };
    const std::string name = "a";
    const std::string data = "123456789";  // CRC 0xCBF43926, the format's check value
    // A local header has 30 fixed bytes before the name. 0x0800 marks the name as UTF-8 and the
    // method 0 means stored, so both sizes are 9. With name and data this block is 40 bytes.
    const std::string local = le(0x04034B50, 4) + le(20, 2) + le(0x0800, 2) + le(0, 2) +
                              le(0, 4) + le(0xCBF43926, 4) + le(9, 4) + le(9, 4) + le(1, 2) +
                              le(0, 2) + name + data;
    // A directory record has 46 fixed bytes before the name. Its last number is the offset of the
    // entry's local header, 0 for the first entry.
    const std::string central = le(0x02014B50, 4) + le(20, 2) + le(20, 2) + le(0x0800, 2) +
                                le(0, 2) + le(0, 4) + le(0xCBF43926, 4) + le(9, 4) + le(9, 4) +
                                le(1, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                                le(0, 4) + name;
    const std::string empty_local = le(0x04034B50, 4) + le(20, 2) + le(0x0800, 2) + le(0, 2) +
                                    le(0, 4) + le(0, 4) + le(0, 4) + le(0, 4) + le(1, 2) +
                                    le(0, 2) + "e";
    // The second entry's local header begins where the first entry ends, so its offset is
    // local.size(), 40.
    const std::string empty_central = le(0x02014B50, 4) + le(20, 2) + le(20, 2) +
                                      le(0x0800, 2) + le(0, 2) + le(0, 4) + le(0, 4) + le(0, 4) +
                                      le(0, 4) + le(1, 2) + le(0, 2) + le(0, 2) + le(0, 2) +
                                      le(0, 2) + le(0, 4) + le(local.size(), 4) + "e";
    // The 22-byte end record takes the entry count twice, for this disk and in total, then the
    // directory's size and offset. For the two entries these are 2, 47 + 47 = 94 and 40 + 31 = 71.
    auto end = [](std::size_t n, std::size_t cd, std::size_t at) {
        return le(0x06054B50, 4) + le(0, 2) + le(0, 2) + le(n, 2) + le(n, 2) + le(cd, 4) +
               le(at, 4) + le(0, 2);
    };
    const Case cases[] = {
        {"no entries: the end record alone", {}, end(0, 0, 0)},
        {"one entry", {{name, data}}, local + central + end(1, central.size(), local.size())},
        {"an empty file after it: CRC 0, its offset past the first entry",
         {{name, data}, {"e", ""}},
         local + empty_local + central + empty_central +
             end(2, central.size() + empty_central.size(), local.size() + empty_local.size())},
    };
    for (const auto& c : cases) EXPECT_EQ(write_stored_zip(c.entries), c.expected) << c.what;
}

TEST(StoredZip, TheCrcIsTheFormatsOwn) {
    // The fixed seed gives the same bytes on each run, so a mismatch can be repeated.
    std::mt19937 rng(7);
    for (std::size_t size : {0u, 1u, 255u, 4096u, 100'000u}) {
        std::string data(size, '\0');
        for (auto& b : data) b = static_cast<char>(rng());
        EXPECT_EQ(zip_crc32(data), table_crc(data)) << size;
    }
}

TEST(StoredZip, BsdtarReadsBackEveryEntry) {
    fakes::TempFolder dir;
    const std::vector<ZipEntry> entries = {
        {"skin.ini", "[General]\nName: Ünïcødé\n"},
        {"Ünïcødé/hit300@2x.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'x')},
        {"empty.wav", ""},
        {"twice.png", "first"},
        {"twice.png", "second"},
    };
    const std::string bytes = write_stored_zip(entries);
    // The end record takes 22 bytes and each entry 30 + 46 = 76, plus its name in both headers and
    // its data once. "empty.wav" adds 76 + 18 + 0 = 94. Names count in bytes, so "ü" counts as
    // two.
    std::size_t expected = 22;
    for (const auto& e : entries) expected += 76 + 2 * e.name.size() + e.data.size();
    EXPECT_EQ(bytes.size(), expected);
    fakes::write_file(dir / "s.osk", bytes);
    const auto list = skins_test::bsdtar({"-tf", (dir / "s.osk").string()});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(list.out, "skin.ini\nÜnïcødé/hit300@2x.png\nempty.wav\ntwice.png\ntwice.png\n");
    // The two "twice.png" entries are left out here, since a name alone cannot pick one of them.
    // The listing above has already shown that both are kept, in order.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto one = skins_test::bsdtar({"-xOf", (dir / "s.osk").string(), entries[i].name});
        EXPECT_EQ(one.exit_code, 0) << one.err;
        EXPECT_EQ(one.out, entries[i].data) << entries[i].name;
    }
}

// The page writes the same entries to these same bytes (tests/ui/skins/skins.test.mjs).
TEST(StoredZip, MatchesTheArchiveThePageWrites) {
    // The picture holds each byte value once, zero and line ends among them, so any handling of
    // the data as text would change the archive.
    std::string pic;
    for (int i = 0; i < 256; ++i) pic.push_back(static_cast<char>(i));
    EXPECT_EQ(write_stored_zip({{"skin.ini", "[General]\nName: Ünï\n"},
                                {"Ünï/hit300.png", pic},
                                {"empty.wav", ""}}),
              fakes::read_all(MIRELOQUIN_FIXTURES "/skins/stored-three-entries.osk"));
}

}  // namespace
