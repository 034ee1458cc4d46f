// The videos folder, the stems made of page titles and the free names.
#include "replay/videos_dir.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "files_test_kit.h"

using namespace replay;
using namespace replay_testing;

namespace {

// These tests follow a saved file from folder to disk: app_videos_dir picks the folder,
// safe_file_stem turns a title into a stem, write_unique_file looks for a free name and
// create_new_file makes the file only where nothing is there. The last two belong together,
// because write_unique_file creates nothing and, once its numbers run out, returns a name that is
// taken, which create_new_file then refuses. The path and time helpers at the end are checked on
// plain values.
TEST(AppVideosDir, FirstFolderThatExistsElseTheProfile) {
    TempFolder home;
    const UserFolders folders{home.path(), home / "Videos", home / "Downloads"};
    EXPECT_EQ(std::get<fs::path>(app_videos_dir(folders)), home / "Mireloquin");
    write_file(home / "Videos", "a file, not a folder");
    fs::create_directory(home / "Downloads");
    EXPECT_EQ(std::get<fs::path>(app_videos_dir(folders)), home / "Downloads" / "Mireloquin");
    fs::remove(home / "Videos");
    // A link to a folder counts as a folder, so Videos comes ahead of Downloads again.
    fs::create_directory_symlink(home / "Downloads", home / "Videos");
    EXPECT_EQ(std::get<fs::path>(app_videos_dir(folders)), home / "Videos" / "Mireloquin");
    // Nothing is made by asking.
    EXPECT_FALSE(fs::exists(home / "Videos" / "Mireloquin"));
    EXPECT_EQ(std::get<std::string>(app_videos_dir(UserFolders{})), "no user folder");
    // Set but empty: relative names, not a refusal.
    EXPECT_EQ(std::get<fs::path>(app_videos_dir(UserFolders{fs::path(""), std::nullopt,
                                                            std::nullopt})),
              fs::path("Mireloquin"));
}

std::string repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(SafeFileStem, Titles) {
    const std::string emoji = "\xF0\x9F\x8E\xB5";  // U+1F3B5
    // Outer spaces go first, then trailing dots, then the cut to 120 characters, and no step is
    // repeated. So "x ." keeps its space, and 119 letters with ".b" keep the dot left at the cut.
    // A title with nothing left becomes "replay". Literals are split where a hex digit follows an
    // escape, as in "\x85" "c1", or it would be read as part of the escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Best run?.  ", "Best run"},
        {"a/b\\c:d\"e<f>g|h*i", "abcdefghi"},
        {"line\tone\nline\rtwo", "lineoneline" "two"},
        {"...", "replay"},
        {"", "replay"},
        {"   ", "replay"},
        {"x .", "x "},
        {"\xC2\xA0\xE3\x80\x80pad\xE2\x80\x83", "pad"},          // no-break, ideographic, em spaces
        {"\xC2\x85" "c1\xC2\x9F", "c1"},                           // C1 controls dropped
        {".hidden", ".hidden"},
        {"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE6\x97\xA5\xE6\x9C\xAC", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE6\x97\xA5\xE6\x9C\xAC"},
        {std::string(130, 'a'), std::string(120, 'a')},
        {std::string(119, 'a') + " b", std::string(119, 'a') + " "},
        {std::string(119, 'a') + ".b", std::string(119, 'a') + "."},
        {"bad\xFF" "byte", "bad\xEF\xBF\xBD" "byte"},
    };
    for (const auto& [title, stem] : cases) EXPECT_EQ(safe_file_stem(title), stem) << title;
}

// 120 emoji are 480 bytes: the stem keeps whole scalars up to what a name can hold with the
// longest suffix, and such a name can really be created.
TEST(SafeFileStem, LongScalarsFitAFileName) {
    TempFolder dir;
    const std::string emoji = "\xF0\x9F\x8E\xB5";
    const std::string stem = safe_file_stem(repeat(emoji, 120));
    // Each emoji takes 4 bytes, so the byte limit is reached before the 120 characters are, and
    // the division drops a partial one.
    EXPECT_EQ(stem, repeat(emoji, static_cast<int>(STEM_MAX_BYTES / 4)));
    // The one-byte letter shifts every emoji by a byte, so a limit that suited the first stem may
    // now fall inside one.
    const std::string mixed = safe_file_stem("a" + repeat(emoji, 120));
    EXPECT_LE(mixed.size(), STEM_MAX_BYTES);
    EXPECT_EQ((mixed.size() - 1) % 4, 0u) << "cut inside a scalar";
    for (const auto& s : {stem, mixed}) {
        // 999 is the highest number write_unique_file gives, so this is the longest suffix a stem
        // must leave room for.
        const fs::path p = dir / (s + " (999).osrec");
        auto fd = create_new_file(p);
        ASSERT_TRUE(std::holds_alternative<int>(fd)) << std::get<std::string>(fd);
        ::close(std::get<int>(fd));
    }
}

TEST(WriteUniqueFile, FirstFreeNameAndTheLastUnchecked) {
    TempFolder dir;
    EXPECT_EQ(write_unique_file(dir.path(), "clip", "mp4"), dir / "clip.mp4");
    write_file(dir / "clip.mp4", "1");
    EXPECT_EQ(write_unique_file(dir.path(), "clip", "mp4"), dir / "clip (2).mp4");
    // The gap at 2 is still free and is taken before any number after 3.
    write_file(dir / "clip (3).mp4", "3");
    EXPECT_EQ(write_unique_file(dir.path(), "clip", "mp4"), dir / "clip (2).mp4");
    fs::create_directory(dir / "clip (2).mp4");  // a folder counts as taken
    EXPECT_EQ(write_unique_file(dir.path(), "clip", "mp4"), dir / "clip (4).mp4");
    fs::create_symlink(dir / "nowhere", dir / "clip (4).mp4");  // so does a link to nothing
    EXPECT_EQ(write_unique_file(dir.path(), "clip", "mp4"), dir / "clip (5).mp4");
    fs::remove(dir / "clip (4).mp4");
    // Number 4 was freed just above and 2 and 3 are taken, so filling 4 to 998 leaves 999 as the
    // only free one.
    for (int n = 4; n <= 998; ++n) write_file(dir / ("clip (" + std::to_string(n) + ").mp4"), "");
    EXPECT_EQ(write_unique_file(dir.path(), "clip", "mp4"), dir / "clip (999).mp4");
    write_file(dir / "clip (999).mp4", "kept");
    const fs::path last = write_unique_file(dir.path(), "clip", "mp4");
    EXPECT_EQ(last, dir / "clip (999).mp4");
    // The name came back although it is in use, so only this refusal keeps the old content.
    EXPECT_TRUE(std::holds_alternative<std::string>(create_new_file(last)));
    EXPECT_EQ(read_all(dir / "clip (999).mp4"), "kept");
}

TEST(CreateNewFile, NeverOpensWhatIsThere) {
    TempFolder dir;
    write_file(dir / "other", "theirs");
    fs::create_symlink(dir / "other", dir / "planted.mp4");
    fs::create_symlink(dir / "missing", dir / "dangling.mp4");
    // A plain create would open other through the first link and make missing through the second.
    for (const char* name : {"planted.mp4", "dangling.mp4", "other"})
        EXPECT_TRUE(std::holds_alternative<std::string>(create_new_file(dir / name))) << name;
    EXPECT_EQ(read_all(dir / "other"), "theirs");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(LiesDirectlyIn, OnlyOneComponentBelowTheFolder) {
    const fs::path folder = "/videos/Mireloquin";
    EXPECT_TRUE(lies_directly_in(folder, folder / "clip.mp4"));
    // Appending an empty path adds a trailing slash, which std::filesystem counts as a further,
    // empty component, so comparing parent_path with the folder directly would fail.
    EXPECT_TRUE(lies_directly_in(folder / "", folder / "clip.mp4"));
    EXPECT_FALSE(lies_directly_in(folder, folder / "sub" / "clip.mp4"));
    // This is one component below the folder by count, yet it names the folder's parent.
    EXPECT_FALSE(lies_directly_in(folder, folder / ".."));
    EXPECT_FALSE(lies_directly_in(folder, "/videos/clip.mp4"));
}

TEST(FileTimes, MillisecondsSince1970) {
    // 1000 ms and 999.999999 ms give 1999, so the fraction is cut, not rounded. Half a second
    // before 1970 gives 0 instead of wrapping to a huge unsigned number.
    EXPECT_EQ(ms_since_1970({1, 999'999'999}), 1999u);
    EXPECT_EQ(ms_since_1970({0, 0}), 0u);
    EXPECT_EQ(ms_since_1970({-1, 500'000'000}), 0u);
}

TEST(CleanPathArgument, SpacesThenQuotes) {
    // The outer spaces and the newline have to go first, or the quotes would not be at the ends.
    // Spaces inside the quotes stay, as the last case shows.
    EXPECT_EQ(clean_path_argument("  \"/a b/c.osr\" \n"), "/a b/c.osr");
    EXPECT_EQ(clean_path_argument("\"\"x\"\""), "x");
    EXPECT_EQ(clean_path_argument("\" spaced \""), " spaced ");
}

}  // namespace
