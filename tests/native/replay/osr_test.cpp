// The .osr head test, the replay read for the pages and the upload's path rule.
#include "replay/osr.h"

#include <gtest/gtest.h>

#include "files_test_kit.h"

using namespace replay;
using namespace replay_testing;

namespace {

// Tests the recognition of .osr replays from the inside out: osr_head_ok on bytes, read_osr_head
// and looks_like_osr on files, then read_replay on a path as a user might give it. The tests start
// from the kit's osr_head(), which is exactly 39 bytes long, and spoil or shorten it. The last
// test covers a separate rule, stable_score_replay_path, which is asked about paths for which no
// file is made.
TEST(OsrHead, Fields) {
    // Changes one byte of a good head. Offset 0 is the mode, 1 to 4 the version with its low byte
    // first, 5 and 6 the two fixed bytes, and 7 to 38 the hex digits.
    auto with = [](std::size_t at, char c) {
        std::string h = osr_head();
        h[at] = c;
        return h;
    };
    // The pairs sit on both sides of each limit: modes 3 and 4, versions 19999999 and 20000000,
    // 39999999 and 40000000. The version with its top bit set has to fail whether it is read as
    // negative or as huge. Hex digits may be in either case, and 38 bytes is one short of a head.
    const std::vector<std::pair<std::string, bool>> cases = {
        {osr_head(), true},
        {osr_head(3), true},
        {osr_head(4), false},
        {osr_head(0, 20000000), true},
        {osr_head(0, 39999999), true},
        {osr_head(0, 19999999), false},
        {osr_head(0, 40000000), false},
        {osr_head(0, 0x80000000u + 20240101u), false},
        {with(5, '\x0A'), false},
        {with(6, '\x21'), false},
        {with(20, 'g'), false},
        {with(38, 'G'), false},
        {with(7, 'F'), true},
        {osr_head().substr(0, 38), false},
        {"Mireloquin replay 1\n{}\n" + std::string(20, 'x'), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(osr_head_ok(cases[i].first), cases[i].second) << "case " << i;
}

TEST(OsrHead, ReadsOnlyTheHeadAndSaysWhenItCouldNotLook) {
    TempFolder dir;
    write_file(dir / "ok", osr_head() + "anything after is never looked at");
    // One byte short of a head gives unsure, not other: only a complete head that fails the test,
    // like the 64 bytes below, counts as other.
    write_file(dir / "short", osr_head().substr(0, 38));
    write_file(dir / "other", std::string(64, 'x'));
    EXPECT_EQ(read_osr_head(dir / "ok"), OsrHead::replay);
    EXPECT_EQ(read_osr_head(dir / "other"), OsrHead::other);
    EXPECT_EQ(read_osr_head(dir / "short"), OsrHead::unsure);
    EXPECT_EQ(read_osr_head(dir / "missing"), OsrHead::unsure);
    // looks_like_osr has just two answers, so a file it could not judge is a no, and so is a
    // folder.
    EXPECT_FALSE(looks_like_osr(dir / "short"));
    EXPECT_FALSE(looks_like_osr(dir.path()));
}

// Every replay osu! wrote that the tests keep passes the head test, and reads without its name.
TEST(OsrHead, RealReplaysPass) {
    TempFolder dir;
    int seen = 0;
    for (const char* folder : {"replays", "pairs"}) {
        for (const auto& e : fs::directory_iterator(fs::path(MIRELOQUIN_FIXTURES) / folder)) {
            if (e.path().extension() != ".osr") continue;
            ++seen;
            EXPECT_TRUE(looks_like_osr(e.path())) << e.path();
            // Without an extension, read_replay has to decide by the head. The two folders may
            // hold files with the same stem, hence the overwriting copy.
            const fs::path nameless = dir / e.path().stem();
            fs::copy_file(e.path(), nameless, fs::copy_options::overwrite_existing);
            const auto read = read_replay(nameless.string());
            ASSERT_TRUE(read.bytes) << e.path() << ": " << read.error;
            EXPECT_EQ(*read.bytes, read_all(e.path()));
        }
    }
    // Keeps the test from passing when the folders hold no replay at all.
    EXPECT_GT(seen, 0);
}

// A name ending in .osr, in any letter case, is enough to be read; any other name is accepted only
// if the head passes.
TEST(ReadReplay, NamesHeadsAndSizes) {
    TempFolder dir;
    write_file(dir / "a b.OSR", "not checked: the name says replay");
    write_file(dir / "store", osr_head() + "rest");
    write_file(dir / "notes", "plain text, long enough to be read as a head of something");
    write_file(dir / "rec.osrec", "Mireloquin replay 1\n{}\n" + std::string(40, 'z'));
    write_file(dir / ".osr", "a name whose only dot comes first has no extension");
    // Sparse files reach the limit without their data being written. The limit itself is still
    // allowed, and one byte more is refused.
    sparse_file(dir / "big.osr", REPLAY_MAX_BYTES);
    sparse_file(dir / "bigger.osr", REPLAY_MAX_BYTES + 1);
    struct Case {
        std::string path;
        std::string bytes_or_error;
        bool ok;
    };
    // The first path has spaces and quotes around it, as pasted paths often do; they are stripped,
    // while the space inside the name stays.
    const std::vector<Case> cases = {
        {"  \"" + (dir / "a b.OSR").string() + "\"  ", "not checked: the name says replay", true},
        {(dir / "store").string(), osr_head() + "rest", true},
        {(dir / "notes").string(), "That is not a replay file (.osr).", false},
        {(dir / "rec.osrec").string(), "That is not a replay file (.osr).", false},
        {(dir / ".osr").string(), "That is not a replay file (.osr).", false},
        {(dir / "gone.osr").string(), "The replay file could not be opened.", false},
        {(dir / "bigger.osr").string(), "This replay file is too big.", false},
    };
    for (const auto& c : cases) {
        const auto read = read_replay(c.path);
        if (c.ok) {
            ASSERT_TRUE(read.bytes) << c.path << ": " << read.error;
            EXPECT_EQ(*read.bytes, c.bytes_or_error);
        } else {
            EXPECT_FALSE(read.bytes) << c.path;
            EXPECT_EQ(read.error, c.bytes_or_error) << c.path;
        }
    }
    const auto big = read_replay((dir / "big.osr").string());
    ASSERT_TRUE(big.bytes) << big.error;
    EXPECT_EQ(big.bytes->size(), REPLAY_MAX_BYTES);
}

TEST(UploadPath, OnlyOsrFilesInAFolderNamedR) {
    // Unlike read_replay, this rule is strict about case: both R and .OSR are refused. The folder
    // directly above the file must be exactly r, and .osr alone has no name in front of its
    // extension.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/games/osu!/Data/r/x.osr", true},
        {"/elsewhere/r/x.osr", true},
        {"r/x.osr", true},
        {"/games/osu!/Data/R/x.osr", false},
        {"/games/osu!/Data/r/x.OSR", false},
        {"/games/osu!/Replays/x.osr", false},
        {"x.osr", false},
        {"/games/osu!/Data/r/.osr", false},
        {"/games/osu!/Data/r/x.osr.bak", false},
        {"/games/osu!/Data/rr/x.osr", false},
    };
    for (const auto& [path, ok] : cases)
        EXPECT_EQ(stable_score_replay_path(path), ok) << path;
}

}  // namespace
