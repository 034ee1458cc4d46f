// Recording files: the head check, saving under free names, the listing and the read.
#include "replay/osrec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>

#include "files_test_kit.h"

using namespace replay;
using namespace replay_testing;
using json = nlohmann::json;

namespace {

// Builds recording files and takes them through their whole life: rec_header_len finds the end of
// the head, store_rec saves under a free name, list_saved_recs and read_rec_head look at the card,
// and read_rec returns all the bytes. A recording is the magic line, one line of JSON (the card),
// then gzip data. rec() makes a complete one with this helper, and tests that only need the data
// to look like gzip write its first two bytes by hand.
std::string gzip(const std::string& text) {
    z_stream z{};
    // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper in place of its own, so
    // the result starts with 1F 8B.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // compressBound allows for zlib's smaller wrapper. The 32 extra bytes cover the gzip header
    // and trailer, so a single deflate call can finish.
    std::string out(compressBound(static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string rec(const std::string& card = R"({"id":"r1","kind":"duel","title":"Final"})",
                const std::string& text = "{\"t\":1}\n{\"t\":2}\n") {
    return std::string(OSREC_MAGIC) + card + "\n" + gzip(text);
}

TEST(RecHeaderLen, Heads) {
    const std::string m(OSREC_MAGIC);
    // The card object is the first level: 127 arrays inside it make 128 levels.
    const std::string deep = std::string(127, '[') + std::string(127, ']');
    // 128 arrays and the card object make 129 levels, one more than is accepted.
    const std::string deeper = std::string(128, '[') + std::string(128, ']');
    // The result counts the magic's 20 bytes, the card line and its line feed: 20 + 3 is 23 for an
    // empty object. Spaces, a tab or a carriage return around the card count too, giving 26, but
    // gzip bytes after the line feed do not: 20 + 8 is 28. A card that is not an object, has text
    // after it, lacks its line feed or holds invalid UTF-8 gives nullopt.
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        {m, std::nullopt},
        {m.substr(0, 19), std::nullopt},
        {"Mireloquin replay 2\n{}\n", std::nullopt},
        {"mireloquin replay 1\n{}\n", std::nullopt},
        {"Mireloquin replay 1\r\n{}\n", std::nullopt},
        {m + "{}\n", 23},
        {m + " \t{}\r\n", 26},
        {m + "\n{}\n", std::nullopt},
        {m + "{}", std::nullopt},
        {m + "[]\n", std::nullopt},
        {m + "\"x\"\n", std::nullopt},
        {m + "42\n", std::nullopt},
        {m + "null\n", std::nullopt},
        {m + "{} x\n", std::nullopt},
        {m + "{}{}\n", std::nullopt},
        {m + "{\"a\":\"\xFF\"}\n", std::nullopt},
        {m + "{\"a\":" + deep + "}\n", m.size() + 5 + 254 + 2},
        {m + "{\"a\":" + deeper + "}\n", std::nullopt},
        {m + "{\"a\":1}\n\x1F\x8B", 28},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(rec_header_len(cases[i].first), cases[i].second) << "case " << i;
}

TEST(StoreRec, SavesUnderFreeNamesAndRefusesWhatIsNoRecording) {
    TempFolder t;
    // None of these folders exists yet; the first save has to create them.
    const fs::path folder = t / "Videos" / "Mireloquin" / "Replays";
    const std::string good = rec();
    auto first = store_rec(folder, "Final?", good);
    ASSERT_TRUE(std::holds_alternative<fs::path>(first)) << std::get<std::string>(first);
    // The question mark is dropped from the name, so the next save as plain Final meets a taken
    // name and becomes number 2.
    EXPECT_EQ(std::get<fs::path>(first), folder / "Final.osrec");
    EXPECT_EQ(read_all(folder / "Final.osrec"), good);
    EXPECT_EQ(std::get<fs::path>(store_rec(folder, "Final", good)), folder / "Final (2).osrec");
    EXPECT_EQ(std::get<fs::path>(store_rec(folder, "Final", good)), folder / "Final (3).osrec");
    EXPECT_EQ(std::get<fs::path>(store_rec(folder, "", good)), folder / "replay.osrec");
    // The slashes are removed and the dots kept, so the file stays inside the folder.
    EXPECT_EQ(std::get<fs::path>(store_rec(folder, "../../escape", good)),
              folder / "....escape.osrec");

    const std::string head = std::string(OSREC_MAGIC) + "{}\n";
    // 17 bytes, one fewer than the shortest data a save accepts; the same bytes with one more z
    // are saved at the end of this test.
    const std::string gz17 = "\x1F\x8B" + std::string(15, 'z');
    // Each entry breaks a single rule: data too short, data that does not start like gzip, no
    // magic line, a card that is not an object.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {head + gz17, "That is not a replay."},
        {head + "xx" + std::string(16, 'z'), "That is not a replay."},
        {"[]\n" + gz17 + "z", "That is not a replay."},
        {std::string(OSREC_MAGIC) + "[]\n" + gz17 + "z", "That is not a replay."},
    };
    for (const auto& [bytes, text] : refused)
        EXPECT_EQ(std::get<std::string>(store_rec(folder, "bad", bytes)), text);
    EXPECT_FALSE(fs::exists(folder / "bad.osrec"));
    // The z filler is not real compressed data, so a save accepts it by its length and first two
    // bytes without unpacking it.
    EXPECT_TRUE(std::holds_alternative<fs::path>(store_rec(folder, "gz18", head + gz17 + "z")));
}

// The card line must end within the first 1 MiB for the file to be listed and read back, so a
// save refuses one that ends later.
TEST(StoreRec, CardLineEndingAtOneMebibyte) {
    TempFolder t;
    auto file_with_lf_at = [](std::size_t lf) {
        const std::string start = std::string(OSREC_MAGIC) + "{\"pad\":\"";
        // The opening text, the padding and the closing two characters add up to lf bytes, which
        // puts the line feed at index lf exactly.
        std::string card = start + std::string(lf - start.size() - 2, 'p') + "\"}";
        return card + "\n" + "\x1F\x8B" + std::string(20, 'z');
    };
    // Index REC_HEAD_LIMIT - 1 is the last byte within the limit, so this head fills it
    // completely; one byte later is refused.
    const auto inside = store_rec(t.path(), "inside", file_with_lf_at(REC_HEAD_LIMIT - 1));
    ASSERT_TRUE(std::holds_alternative<fs::path>(inside));
    EXPECT_TRUE(read_rec_head(std::get<fs::path>(inside)));
    EXPECT_EQ(std::get<std::string>(store_rec(t.path(), "outside", file_with_lf_at(REC_HEAD_LIMIT))),
              "That is not a replay.");
    // Written by something else: not listed, not read.
    write_file(t / "outside.osrec", file_with_lf_at(REC_HEAD_LIMIT));
    EXPECT_FALSE(read_rec_head(t / "outside.osrec"));
    EXPECT_EQ(read_rec((t / "outside.osrec").string()).error,
              "That is not an Mireloquin replay (.osrec).");
    const json listed = json::parse(list_saved_recs(t.path()));
    // Both files are in the folder, but only the one whose head fits is listed.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["path"], (t / "inside.osrec").string());
}

TEST(StoreRec, TwoSavesRacingForOneNameNeverOverwrite) {
    for (int round = 0; round < 20; ++round) {
        TempFolder t;
        // The differing ids make the contents differ, so the files show which save wrote them.
        const std::string a = rec(R"({"id":"a"})"), b = rec(R"({"id":"b"})");
        // Each thread writes only its own result, and both are joined before either is read.
        std::variant<fs::path, std::string> ra, rb;
        std::thread ta([&] { ra = store_rec(t.path(), "same", a); });
        std::thread tb([&] { rb = store_rec(t.path(), "same", b); });
        ta.join();
        tb.join();
        // Both may succeed under two names, or one fails; no file holds the other's bytes.
        for (const auto* r : {&ra, &rb}) {
            if (const auto* p = std::get_if<fs::path>(r)) {
                const std::string held = read_all(*p);
                EXPECT_TRUE(held == a || held == b);
            } else {
                // rfind with position 0 matches only at the start, so the system's own error text
                // may follow in any wording.
                EXPECT_EQ(std::get<std::string>(*r).rfind("could not save the replay: ", 0), 0u);
            }
        }
        // Two successes must mean two files with different contents; equal names or equal bytes
        // would show that one save replaced the other.
        if (std::holds_alternative<fs::path>(ra) && std::holds_alternative<fs::path>(rb)) {
            EXPECT_NE(std::get<fs::path>(ra), std::get<fs::path>(rb));
            EXPECT_NE(read_all(std::get<fs::path>(ra)), read_all(std::get<fs::path>(rb)));
        }
    }
}

TEST(StoreRec, SizeLimitAndUnwritableFolder) {
    TempFolder t;
    std::string huge = rec();
    huge.resize(REC_MAX_BYTES + 1, 'z');
    EXPECT_EQ(std::get<std::string>(store_rec(t.path(), "huge", huge)),
              "This replay is too big to save.");
    // Cut back by one byte to the limit itself, which is still accepted.
    huge.resize(REC_MAX_BYTES);
    EXPECT_TRUE(std::holds_alternative<fs::path>(store_rec(t.path(), "max", huge)));
    // A regular file stands where a parent folder is needed, so the folder cannot be created,
    // whatever rights the test runs with.
    write_file(t / "file", "x");
    EXPECT_EQ(std::get<std::string>(store_rec(t / "file" / "Replays", "x", rec()))
                  .rfind("could not save the replay: ", 0),
              0u);
}

TEST(SavedRecs, ListingNewestFirstWithCards) {
    TempFolder t;
    // A missing folder is an empty list, and asking for the list must not create it.
    EXPECT_EQ(list_saved_recs(t / "missing"), "[]");
    EXPECT_FALSE(fs::exists(t / "missing"));
    // Three of these five are listed. The upper-case extension counts, and the damaged file keeps
    // its place because its card is intact and the listing does not unpack the rest. The array
    // card and the .osr name are left out.
    write_file(t / "new.OSREC", rec(R"({"z":1,"a":2})"));
    write_file(t / "old.osrec", rec(R"({"id":"old"})"));
    write_file(t / "bad.osrec", "Mireloquin replay 1\n[]\n");
    write_file(t / "damaged.osrec", std::string(OSREC_MAGIC) + "{\"id\":\"d\"}\n\x1F\x8B broken");
    write_file(t / "other.osr", rec());
    // 2000 seconds and 7,000,000 nanoseconds make 2,000,007 ms, which shows that the part below a
    // second is kept.
    set_mtime(t / "new.OSREC", 2000, 7'000'000);
    // A time before 1970 is reported as 0 ms, not as a negative number, and still sorts last.
    set_mtime(t / "old.osrec", -100);
    set_mtime(t / "damaged.osrec", 1000);
    const json out = json::parse(list_saved_recs(t.path()));
    ASSERT_EQ(out.size(), 3u) << out.dump();
    EXPECT_EQ(out[0]["path"], (t / "new.OSREC").string());
    EXPECT_EQ(out[0]["ms"], 2'000'007);
    EXPECT_EQ(out[0]["size"], fs::file_size(t / "new.OSREC"));
    EXPECT_EQ(out[0]["card"], json::parse(R"({"z":1,"a":2})"));
    EXPECT_EQ(out[1]["card"]["id"], "d");
    EXPECT_EQ(out[2]["ms"], 0);
    // The raw text is compared because parsing into json sorts the keys and would hide that path
    // is written first.
    EXPECT_EQ(list_saved_recs(t.path()).substr(0, 9), "[{\"path\":");
}

TEST(ReadRec, ChecksThenReadsWhole) {
    TempFolder t;
    const std::string good = rec();
    write_file(t / "a b.OSREC", good);
    write_file(t / "plain.osrec", "just text\nand more\n");
    write_file(t / "rec.osr", good);
    auto ok = read_rec("  \"" + (t / "a b.OSREC").string() + "\" ");
    ASSERT_TRUE(ok.bytes) << ok.error;
    EXPECT_EQ(*ok.bytes, good);
    // Bad contents, a wrong extension on a good recording and a missing file all give the same
    // message.
    for (const auto& p : {t / "plain.osrec", t / "rec.osr", t / "gone.osrec"})
        EXPECT_EQ(read_rec(p.string()).error, "That is not an Mireloquin replay (.osrec).") << p;
    // Sparse: a good head, then a hole up to the size.
    write_file(t / "max.osrec", good);
    // Growing the file adds zeros after the gzip data. They are returned as part of the bytes,
    // since reading checks the head and the size but does not unpack.
    fs::resize_file(t / "max.osrec", REC_MAX_BYTES);
    const auto max = read_rec((t / "max.osrec").string());
    ASSERT_TRUE(max.bytes) << max.error;
    EXPECT_EQ(max.bytes->size(), REC_MAX_BYTES);
    write_file(t / "over.osrec", good);
    fs::resize_file(t / "over.osrec", REC_MAX_BYTES + 1);
    EXPECT_EQ(read_rec((t / "over.osrec").string()).error, "This replay is too big.");
}

}  // namespace
