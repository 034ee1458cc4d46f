// .osu head reads, our MD5, and the osu!stable map index over a temporary Songs folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "osu/localmap/md5.h"
#include "osu/localmap/osu_head.h"
#include "osu/localmap/stable_index.h"

namespace {

namespace fs = std::filesystem;
using namespace osu;

// Binary mode keeps carriage returns and odd bytes as they are on disk, which the digest and the
// exact index comparison below depend on. A file that cannot be opened yields an empty string, so
// it shows up as a failed comparison and not as an exception.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// MD5 adds one marker byte and an eight-byte length, then works in blocks of 64. So 55 bytes fill
// one block exactly (55 + 1 + 8 = 64), 56 spill into a second, and 119 fill two exactly (119 + 9 =
// 128). The repeated 'x' cases sit on both sides of those edges.
TEST(Md5Hex, MatchesKnownDigests) {
    struct Case {
        std::string bytes;
        std::string digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        // Lengths around the padding boundaries.
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(63, 'x'), "7dc2ca208106a2f703567bdff99d8981"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
        {std::string(65, 'x'), "1bc932052302d074bdec39795fe00cf6"},
        {std::string(119, 'x'), "ab347a5f68c8a443cfcddc633f12c24f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5_hex(c.bytes), c.digest) << c.bytes;
    // The digest the fixture collection publishes for this map.
    EXPECT_EQ(md5_hex(slurp(MIRELOQUIN_FIXTURES "/maps/2785319.osu")),
              "3ca9a5e23c9a4e9332f4f6e2a48865f7");
}

// Zero stands for "no usable number": a missing key, an empty value, zero itself, a negative,
// trailing letters and overflow all give it. The key is case-sensitive and must be whole, while
// blanks around key and value are dropped.
TEST(OsuHead, ReadsNumberFields) {
    struct Case {
        std::string text;
        std::int64_t id;
    };
    // The first line with the key decides, so an empty "BeatmapID:" hides the 5 on the next line.
    // The largest 64-bit value, 9223372036854775807, is kept, but the 20-digit number above that
    // range becomes 0 and is not clamped to the maximum.
    const Case cases[] = {
        {"BeatmapID:123", 123},
        {"BeatmapID : 123", 123},
        {"   BeatmapID:123  ", 123},
        {"beatmapid:123", 0},
        {"BeatmapIDx:123", 0},
        {"BeatmapID:-1", 0},
        {"BeatmapID:0", 0},
        {"BeatmapID:12ab", 0},
        {"BeatmapID:12345678901234567890", 0},
        {"BeatmapID:9223372036854775807", INT64_MAX},
        {"BeatmapID:+42", 42},
        {"BeatmapID:\nBeatmapID:5", 0},
        {"Title:x\r\nBeatmapID:7\r\n", 7},
        {"Title:x\rBeatmapID:7\r", 0},  // lone carriage returns end no line
    };
    for (const auto& c : cases) EXPECT_EQ(osu_number_field(c.text, "BeatmapID"), c.id) << c.text;
}

// The value is trimmed and must be a bare name. Both slash kinds are refused, the backslash too,
// although it is an ordinary file name character on Linux, because maps are written with Windows
// paths.
TEST(OsuHead, ReadsTheAudioFileName) {
    EXPECT_EQ(osu_audio_filename("AudioFilename: audio.mp3"), "audio.mp3");
    EXPECT_EQ(osu_audio_filename("AudioFilename: ..\\x.mp3"), std::nullopt);
    EXPECT_EQ(osu_audio_filename("AudioFilename: a/b.mp3"), std::nullopt);
    EXPECT_EQ(osu_audio_filename("Title: x"), std::nullopt);
}

// A background line must start with exactly "0,0,", and the first such line settles the answer
// even when its name is refused: a .gif there gives nothing although a .png follows. The extension
// is compared without regard to case, and the name comes back as it was written.
TEST(OsuHead, FindsTheBackgroundOfTheEventsSection) {
    struct Case {
        std::string what;
        std::string events;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"quoted capitals", "[Events]\n0,0,\"BG.JPG\",0,0", "BG.JPG"},
        {"unquoted jpeg", "[Events]\n0,0,bg.jpeg,0,0", "bg.jpeg"},
        {"gif, later line not looked at", "[Events]\n0,0,\"a.gif\"\n0,0,\"b.png\"", std::nullopt},
        {"comma in quotes", "[Events]\n0,0,\"a,b.png\",0,0", std::nullopt},
        {"not a background line", "[Events]\n0, 0,\"a.png\"\n", std::nullopt},
        {"video and comments skipped",
         "[Events]\r\n//Background\r\nVideo,0,\"v.avi\"\r\n\r\n0,0,\"bg.png\",0,0\r\n", "bg.png"},
        {"next section ends the search", "[Events]\n[TimingPoints]\n0,0,\"bg.png\"", std::nullopt},
        {"no events", "0,0,\"bg.png\"", std::nullopt},
        {"path refused", "[Events]\n0,0,\"../bg.png\"", std::nullopt},
        {"nothing after 0,0,", "[Events]\n0,0,", std::nullopt},
        {"on the events line", "[Events] 0,0,\"bg.png\"", "bg.png"},
        {"second events ends the section", "[Events]\n[Events]\n0,0,\"bg.png\"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(osu_events_background(c.events), c.name) << c.what;
}

// Each test gets its own temporary root and a hash counter at zero, since the framework builds a
// new fixture object per test. The index file lies beside Songs, not inside it, so writing it does
// not change the tree being walked.
class SongsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer that
        // outlives the call, not a literal.
        std::string tmpl = (fs::temp_directory_path() / "mireloquin-songs-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
        songs_ = root_ / "Songs";
        fs::create_directories(songs_);
        index_ = root_ / "stable-maps.json";
    }
    void TearDown() override {
        // With an error code, a failed clean-up is ignored; the other overload would throw out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Writes a file below Songs and gives it a fixed time. The stream is a temporary that closes
    // at the end of its statement, before the time is set; a later flush would move the time to
    // now. Because the default second is constant, putting a file again keeps its time.
    fs::path put(const std::string& rel, const std::string& text, long seconds = 1'600'000'000) {
        const fs::path p = songs_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        set_time(p, seconds);
        return p;
    }
    // Sets access and modification time with zero nanoseconds, so tests move a file's stamp by
    // whole seconds without waiting.
    static void set_time(const fs::path& p, long seconds) {
        struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
    // Wraps the real MD5 and counts calls, which shows whether a build reused a stamp or read a
    // file again. The lambda holds this fixture's address, so it must not outlive the test.
    OsuHasher counting() {
        return [this](std::string_view bytes) {
            ++hashes_;
            return md5_hex(bytes);
        };
    }

    fs::path root_, songs_, index_;
    int hashes_ = 0;
};

// The text's length depends only on the number of digits in the id: 11 and 12 give equal sizes, 1
// and 11 do not. The lookup tests rely on this, and on the audio name, background name and set id
// 9 written here.
std::string map_text(int id) {
    return "osu file format v14\n[General]\nAudioFilename: audio.mp3\n[Metadata]\nBeatmapID:" +
           std::to_string(id) + "\nBeatmapSetID:9\n[Events]\n0,0,\"bg.jpg\",0,0\n";
}

// Only b.OSU and a.osu qualify: the extension may be in capitals but must come last and follow a
// name. loose.osu lies too high in the tree and deeper/d.osu too low.
TEST_F(SongsFolder, IndexesOsuFilesOneLevelDown) {
    put("1 set/a.osu", map_text(1));
    put("1 set/b.OSU", map_text(2));
    put("1 set/c.osu.bak", map_text(3));
    put("1 set/.osu", map_text(4));
    put("loose.osu", map_text(5));
    put("1 set/deeper/d.osu", map_text(6));

    const auto index = stable_map_index_build(songs_, {}, index_, counting());
    ASSERT_TRUE(index);
    std::vector<std::string> keys;
    for (const auto& [key, stamp] : *index) keys.push_back(key);
    // Sorted so that the comparison does not rest on the order in which the index yields its
    // entries.
    std::sort(keys.begin(), keys.end());
    const std::string set = songs_.string() + "/1 set/";
    EXPECT_EQ(keys, (std::vector<std::string>{set + "a.osu", set + "b.OSU"}));
    // A stamp is the byte size, the modification time in whole seconds, and the digest of the
    // content.
    EXPECT_EQ(index->at(set + "a.osu"),
              (OsuFileStamp{map_text(1).size(), 1'600'000'000, md5_hex(map_text(1))}));
    // One hash for each indexed file: the four that do not qualify are not hashed either.
    EXPECT_EQ(hashes_, 2);
    EXPECT_EQ(stable_map_index_load(index_), *index);

    // Builds the expected JSON member by hand, as path, then size, seconds and digest in an array.
    // The comparison below is byte for byte, so blanks, a final newline or another member order in
    // the saved file would fail it.
    auto member = [&](const std::string& name, int id) {
        return "\"" + set + name + "\":[" + std::to_string(map_text(id).size()) + ",1600000000,\"" +
               md5_hex(map_text(id)) + "\"]";
    };
    EXPECT_EQ(slurp(index_), "{" + member("a.osu", 1) + "," + member("b.OSU", 2) + "}");

    // A missing Songs folder gives no index at all, which callers can tell apart from an empty
    // one.
    EXPECT_FALSE(stable_map_index_build(root_ / "missing", {}, index_, counting()));
}

TEST_F(SongsFolder, SecondWalkHashesAndWritesNothing) {
    put("s/a.osu", map_text(1));
    put("s/b.osu", map_text(2));
    auto first = stable_map_index_build(songs_, {}, index_, counting());
    ASSERT_TRUE(first);
    // An old time on the index file acts as a marker: any rewrite would replace it with the
    // current time.
    set_time(index_, 1'000'000'000);
    hashes_ = 0;

    // The previous index is handed back in, so a file whose size and second still match keeps its
    // stored digest.
    auto second = stable_map_index_build(songs_, *first, index_, counting());
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(hashes_, 0);
    struct stat st {};
    ASSERT_EQ(::stat(index_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);  // not rewritten

    // A changed second means a new hash; a deleted file's entry is dropped from the file.
    set_time(songs_ / "s/a.osu", 1'700'000'000);
    fs::remove(songs_ / "s/b.osu");
    auto third = stable_map_index_build(songs_, *second, index_, counting());
    ASSERT_TRUE(third);
    // The one hash is a.osu, whose content is unchanged: the stamp alone decides whether a file is
    // read.
    EXPECT_EQ(hashes_, 1);
    EXPECT_EQ(third->size(), 1u);
    EXPECT_EQ(stable_map_index_load(index_), *third);
}

TEST_F(SongsFolder, EmptyOrGarbageIndexActsAsMissing) {
    // Apart from the valid but empty object, each text breaks one rule: not JSON, an entry with
    // two values in place of three, text after the closing brace, an array at the top, a negative
    // size. One bad entry empties the whole result.
    for (const std::string text : {"{}", "not json", "{\"x\":[1,2]}", "{\"x\":[1,2,\"m\"]} x", "[]",
                                   "{\"x\":[-1,2,\"m\"]}"}) {
        std::ofstream(index_, std::ios::binary | std::ios::trunc) << text;
        EXPECT_TRUE(stable_map_index_load(index_).empty()) << text;
    }
    // Blanks between tokens and a final newline are accepted. The digest is taken as any string;
    // "m" is not tested for being an MD5.
    std::ofstream(index_, std::ios::binary | std::ios::trunc)
        << " { \"k\" : [ 1 , 2 , \"m\" ] } \n";
    EXPECT_EQ(stable_map_index_load(index_).at("k"), (OsuFileStamp{1, 2, "m"}));

    put("s/a.osu", map_text(1));
    std::ofstream(index_, std::ios::binary | std::ios::trunc) << "garbage";
    // Starting from a garbage file means an empty previous index, so the map is hashed once and
    // the file is replaced by a readable one.
    auto index = stable_map_index_build(songs_, stable_map_index_load(index_), index_, counting());
    ASSERT_TRUE(index);
    EXPECT_EQ(hashes_, 1);
    EXPECT_EQ(stable_map_index_load(index_).size(), 1u);
}

TEST_F(SongsFolder, LooksUpAMapByItsMd5) {
    put("s/a.osu", map_text(11));
    put("s/audio.mp3", "mp3");
    fs::create_directories(songs_ / "s/bg.jpg");  // a folder, not a picture
    const std::string md5 = md5_hex(map_text(11));

    // No index file exists yet, so the lookup has to walk and hash the one map before it can
    // answer.
    auto head = stable_map_lookup(songs_, md5, index_, counting());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->osu, map_text(11));
    EXPECT_EQ(head->audio, songs_ / "s/audio.mp3");
    EXPECT_EQ(head->background, std::nullopt);
    EXPECT_EQ(head->beatmap_id, 11);
    EXPECT_EQ(head->set_id, 9);
    EXPECT_EQ(hashes_, 1);

    // Found again from the index, without a walk.
    hashes_ = 0;
    EXPECT_TRUE(stable_map_lookup(songs_, md5, index_, counting()));
    EXPECT_EQ(hashes_, 0);
    EXPECT_FALSE(stable_map_lookup(songs_, std::string(32, '0'), index_, counting()));
    EXPECT_EQ(hashes_, 0);  // the walk over an unchanged folder reads nothing

    // Content changed but size and second kept: the new MD5 is not found.
    const std::string changed = map_text(12);
    // Both ids have two digits, so the sizes agree, and put() reuses the same second. The stamp
    // therefore still matches, which the next two lookups need.
    ASSERT_EQ(changed.size(), map_text(11).size());
    put("s/a.osu", changed);
    EXPECT_FALSE(stable_map_lookup(songs_, md5_hex(changed), index_, counting()));
    // The index still ties the old digest to a.osu, but the file's bytes no longer produce it, so
    // the lookup refuses the entry.
    EXPECT_FALSE(stable_map_lookup(songs_, md5, index_, counting()));
}

TEST_F(SongsFolder, EntryGivesIdsOfWantedMapsAndRebuildsOnce) {
    put("s/a.osu", map_text(21));
    // An id of 0 counts as none: this map is indexed and its digest is known, yet it is left out
    // of the answer below.
    put("t/b.osu", map_text(0));
    const std::string a = md5_hex(map_text(21)), b = md5_hex(map_text(0));
    const std::string unknown(32, 'f');

    auto ids = stable_map_entry(songs_, {a, b, unknown}, index_, counting());
    EXPECT_EQ(ids, (std::unordered_map<std::string, std::int64_t>{{a, 21}}));
    EXPECT_EQ(hashes_, 2);

    hashes_ = 0;
    EXPECT_TRUE(stable_map_entry(songs_, {}, index_, counting()).empty());
    // The unknown digest gives no entry, and the answer still holds the known one. Any new walk it
    // causes reuses the stamps, so the hash count stays at zero.
    EXPECT_EQ(stable_map_entry(songs_, {a, unknown}, index_, counting()).size(), 1u);
    EXPECT_EQ(hashes_, 0);

    // A stale stamp is skipped, not hashed again.
    set_time(songs_ / "s/a.osu", 1'700'000'000);
    fs::remove(index_);
    // Removing the index first makes this build record the second 1'700'000'000; the file is then
    // moved to 1'800'000'000, so stamp and file disagree.
    auto stale_index = stable_map_index_build(songs_, {}, index_, counting());
    set_time(songs_ / "s/a.osu", 1'800'000'000);
    hashes_ = 0;
    EXPECT_TRUE(stable_map_entry(songs_, {a}, index_, counting()).empty());
    EXPECT_EQ(hashes_, 0);

    // With the Songs folder gone, the loaded index still answers.
    fs::remove_all(songs_);
    // The wanted file no longer exists, so its entry gives no id, and the missing folder leads to
    // an empty result and not an error.
    EXPECT_TRUE(stable_map_entry(songs_, {a, unknown}, index_, counting()).empty());
    (void)stale_index;
}

}  // namespace
