// Video pieces collected in a private folder and assembled behind their head, with the clock
// set by the test.
#include "replay/video_parts.h"

#include <gtest/gtest.h>

#include "files_test_kit.h"

using namespace replay;
using namespace replay_testing;

namespace {

// Pieces go in through put, which appends them to one part file per video id; finish then writes
// the head and that file into the videos folder under a name made from the title. A piece's offset
// must equal the bytes received so far, so a video starts at 0 and grows in order. A wrong offset,
// a failed finish or a drop deletes the part, and the id has to start again from 0. The VideoParts
// tests each build a Parts with its own temporary folder and a clock fixed at NOW, against which
// file ages are set.
constexpr std::time_t NOW = 1'800'000'000;

// Members are initialised in the order they are declared, so t must stay ahead of the paths built
// from it. Only parts is created here: videos is left to finish, and one test checks that a
// refused video does not make it.
struct Parts {
    TempFolder t;
    fs::path parts = t / "cache" / "videos";
    fs::path videos = t / "Videos" / "Mireloquin";
    PendingVideos pending{[] { return NOW; }};
    Parts() { fs::create_directories(parts); }
    // The folder is handed over as a function that gives a path or an error text, which lets a
    // test make the lookup fail. It captures this, so it must not outlive the Parts.
    std::function<std::variant<fs::path, std::string>()> dir() {
        return [this] { return std::variant<fs::path, std::string>(parts); };
    }
    std::optional<std::string> put(const std::string& id, std::uint64_t at, const std::string& b) {
        return pending.store_part(dir(), id, at, b);
    }
    fs::path part(const std::string& id) const { return parts / PendingVideos::part_name(id); }
};

// The bytes repeat every 251 places, out of step with power-of-two buffers, so a lost or swapped
// block shows up. pattern(3, 1) gives 1, 132 and 12, the last from 263 % 251.
std::string pattern(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) % 251);
    return s;
}

TEST(XAt, Forms) {
    // The same value means unreadable text and the largest number that fits, so a caller cannot
    // tell the two apart.
    constexpr auto none = UINT64_MAX;
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"0", 0},  {"+5", 5}, {"007", 7}, {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", none}, {"", none}, {"+", none}, {"-0", none}, {"1 ", none},
        {" 1", none}, {"0x10", none}, {"++1", none},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_x_at(text), value) << text;
}

TEST(VideoParts, IdsThatNameNoFile) {
    Parts p;
    // The 65 letters are one over the longest id, and the 64 letters further down are accepted.
    for (const std::string& id : std::vector<std::string>{"a-b", "a_b", "\xC3\xA9",
                                                          std::string(65, 'a'), "", "../x"})
        EXPECT_EQ(p.put(id, 0, "x"), "no video") << id;
    EXPECT_TRUE(fs::is_empty(p.parts));
    EXPECT_EQ(p.put(std::string(64, 'a'), 0, "x"), std::nullopt);
}

TEST(VideoParts, OffsetsInOrderOutOfOrderAndRestarted) {
    Parts p;
    EXPECT_EQ(p.put("v1", 5, "x"), "the start of the video is missing");
    // This is the offset parse_x_at gives for unreadable text. It counts as a missing start here,
    // and as out of order once a video is under way, as v2 shows below.
    EXPECT_EQ(p.put("v1", UINT64_MAX, "x"), "the start of the video is missing");
    EXPECT_FALSE(fs::exists(p.part("v1")));
    EXPECT_EQ(p.put("v1", 0, ""), std::nullopt);
    EXPECT_EQ(p.put("v1", 0, "abc"), std::nullopt);  // nothing received yet: 0 still matches
    EXPECT_EQ(p.put("v1", 3, ""), std::nullopt);
    EXPECT_EQ(p.put("v1", 3, "de"), std::nullopt);
    EXPECT_EQ(read_all(p.part("v1")), "abcde");
    // Five bytes are held, so offset 0 is no restart but a mismatch that loses the part. Offset 5,
    // right a moment ago, then finds no video to continue.
    EXPECT_EQ(p.put("v1", 0, "again"), "the video's pieces came out of order");
    EXPECT_FALSE(fs::exists(p.part("v1")));
    EXPECT_EQ(p.put("v1", 5, "f"), "the start of the video is missing");
    EXPECT_EQ(p.put("v2", 0, "ab"), std::nullopt);
    EXPECT_EQ(p.put("v2", UINT64_MAX, "c"), "the video's pieces came out of order");
    EXPECT_FALSE(fs::exists(p.part("v2")));
}

TEST(VideoParts, FinishedFileIsHeadThenPieces) {
    Parts p;
    const std::string head = pattern(2 * 1024 * 1024, 1);  // larger than the copy buffer
    std::string media;
    // The offsets sent are 0, 700000, 700000 and 3700001, since the empty piece moves nothing.
    for (std::size_t size : {std::size_t(700'000), std::size_t(0), std::size_t(3'000'001),
                             std::size_t(17)}) {
        const std::string piece = pattern(size, static_cast<int>(media.size()));
        ASSERT_EQ(p.put("abc", media.size(), piece), std::nullopt);
        media += piece;
    }
    auto done = p.pending.finish(p.videos, "abc", "My: run?", head);
    // The streamed std::get runs only when the assertion fails, which is when the variant holds
    // the error text.
    ASSERT_TRUE(std::holds_alternative<fs::path>(done)) << std::get<std::string>(done);
    EXPECT_EQ(std::get<fs::path>(done), p.videos / "My run.mp4");
    EXPECT_TRUE(read_all(std::get<fs::path>(done)) == head + media);
    EXPECT_FALSE(fs::exists(p.part("abc")));
    // Alike names land side by side.
    ASSERT_EQ(p.put("abd", 0, pattern(2000, 3)), std::nullopt);
    EXPECT_EQ(std::get<fs::path>(p.pending.finish(p.videos, "abd", "My run", "")),
              p.videos / "My run (2).mp4");
    // The finish above used up the part, so the same id has nothing left to assemble.
    EXPECT_EQ(std::get<std::string>(p.pending.finish(p.videos, "abd", "My run", "")),
              "the video's pieces are missing");
}

TEST(VideoParts, UnderAThousandBytesIsNoVideo) {
    Parts p;
    ASSERT_EQ(p.put("small", 0, std::string(300, 'm')), std::nullopt);
    // Head and pieces count together: 300 + 600 = 900 bytes are refused, while 400 + 600 = 1000
    // further down are just enough.
    EXPECT_EQ(std::get<std::string>(p.pending.finish(p.videos, "small", "x", std::string(600, 'h'))),
              "no video");
    EXPECT_FALSE(fs::exists(p.part("small")));
    EXPECT_FALSE(fs::exists(p.videos));
    ASSERT_EQ(p.put("small", 0, std::string(400, 'm')), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<fs::path>(
        p.pending.finish(p.videos, "small", "x", std::string(600, 'h'))));
}

TEST(VideoParts, FailuresLoseThePartAndLeaveNoHalfFile) {
    Parts p;
    ASSERT_EQ(p.put("v", 0, std::string(2000, 'm')), std::nullopt);
    // With a plain file named Videos, the folder below it cannot be created.
    write_file(p.t / "Videos", "a file where the folder should be");
    auto folder_failed = p.pending.finish(p.videos, "v", "x", "");
    EXPECT_NE(std::get<std::string>(folder_failed).find("os error"), std::string::npos);
    // The folder error comes back without the "could not save" that store_part puts in front of
    // its own errors.
    EXPECT_EQ(std::get<std::string>(folder_failed).rfind("could not save", 0), std::string::npos);
    EXPECT_FALSE(fs::exists(p.part("v")));
    // A failed folder lookup before a new video starts creates nothing.
    PendingVideos other([] { return NOW; });
    EXPECT_EQ(other.store_part([] { return std::variant<fs::path, std::string>(std::string("no cache")); }, "w",
                               0, "x"),
              "could not save the video: no cache");
}

TEST(VideoParts, APlantedLinkIsNotFollowed) {
    Parts p;
    write_file(p.t / "victim", "keep me");
    // The link stands where the first piece would be stored, so a write that followed it would
    // replace the victim's content.
    fs::create_symlink(p.t / "victim", p.part("evil"));
    set_mtime(p.part("evil"), NOW);  // fresh, so the stale clean-out leaves it be
    const auto answer = p.put("evil", 0, "overwrite");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("could not save the video: ", 0), 0u) << *answer;
    EXPECT_EQ(read_all(p.t / "victim"), "keep me");
}

TEST(VideoParts, AWantedNameHeldByALinkToNothingTakesTheNextFreeName) {
    Parts p;
    fs::create_directories(p.videos);
    // fs::exists follows links and says false for this one, so a check built on it would take
    // run.mp4 for free.
    fs::create_symlink(p.t / "nowhere", p.videos / "run.mp4");
    const std::string media = pattern(3000, 7);
    ASSERT_EQ(p.put("lnk", 0, media), std::nullopt);
    auto done = p.pending.finish(p.videos, "lnk", "run", "");
    ASSERT_TRUE(std::holds_alternative<fs::path>(done)) << std::get<std::string>(done);
    EXPECT_EQ(std::get<fs::path>(done), p.videos / "run (2).mp4");
    EXPECT_TRUE(read_all(std::get<fs::path>(done)) == media);
    EXPECT_FALSE(fs::exists(p.t / "nowhere"));
}

TEST(VideoParts, StalePartsGoWhenAVideoStarts) {
    Parts p;
    write_file(p.part("old"), "x");
    write_file(p.part("recent"), "x");
    write_file(p.part("future"), "x");
    write_file(p.parts / "someone-else.part", "x");
    write_file(p.parts / "mireloquin-video-old.txt", "x");
    // A part 25 hours old goes, one an hour old stays, and a time in the future does not count as
    // stale. The last two files are as old as the first but are not named the way part_name does
    // it, so age alone does not remove them.
    set_mtime(p.part("old"), NOW - 25 * 3600);
    set_mtime(p.part("recent"), NOW - 3600);
    set_mtime(p.part("future"), NOW + 3600);
    set_mtime(p.parts / "someone-else.part", NOW - 25 * 3600);
    set_mtime(p.parts / "mireloquin-video-old.txt", NOW - 25 * 3600);
    ASSERT_EQ(p.put("fresh", 0, "x"), std::nullopt);
    EXPECT_FALSE(fs::exists(p.part("old")));
    for (const fs::path& kept : {p.part("recent"), p.part("future"), p.parts / "someone-else.part",
                                 p.parts / "mireloquin-video-old.txt"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST(VideoParts, DropForgetsAndDeletes) {
    Parts p;
    ASSERT_EQ(p.put("d", 0, "abc"), std::nullopt);
    p.pending.drop("d");
    EXPECT_FALSE(fs::exists(p.part("d")));
    p.pending.drop("never");
    // Offset 3 would have continued the three bytes stored before the drop.
    EXPECT_EQ(p.put("d", 3, "x"), "the start of the video is missing");
}

}  // namespace
