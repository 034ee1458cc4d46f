// osu!stable's set folders found by id in Songs trees that hold both faults a real one has: a
// stray archive beside the folders and a .osu file with a byte that is not UTF-8.
#include "osu/maps/map_folder.h"

#include <gtest/gtest.h>

#include "fakes/native/osu_folders.h"
#include "platform/text.h"

namespace {

using namespace osu;
using fakes::TempFolder;
using fakes::write_file;

// The id must be the whole name or be followed by a blank. So 12 does not match "123 Artist -
// Title", 123 does not match "1234 Artist - Title", and "88-dash" does not count for 88.
TEST(StableSetFolder, NameIsTheSetIdAloneOrFollowedByABlank) {
    TempFolder t;
    const fs::path songs = t / "Songs";
    fs::create_directories(songs / "123 Artist - Title");
    fs::create_directories(songs / "1234 Artist - Title");
    fs::create_directories(songs / "77");
    write_file(songs / "555 Waiting - Import.osz", "PK");
    fs::create_directories(songs / "88-dash");
    const std::pair<std::uint64_t, bool> cases[] = {
        {123, true}, {1234, true}, {12, false},
        {77, true},  {7, false},   {555, true},  // a file counts too
        {88, false}, {0, false},   {999, false},
    };
    for (const auto& [set, want] : cases)
        EXPECT_EQ(find_stable_set_folder(songs, set), want) << set;
    // A missing Songs folder is an ordinary "no", not an exception.
    EXPECT_FALSE(find_stable_set_folder(t / "no such folder", 123));
}

// The line is trimmed at both ends and must then equal "BeatmapID:456" exactly. A blank after the
// colon or a further digit, as in 4567, therefore makes it another line.
TEST(FindOsuByBeatmapId, IdLineRules) {
    TempFolder t;
    const fs::path songs = t / "Songs";
    const fs::path set = songs / "123 Title";
    struct Case {
        std::string what;
        std::string file;
        std::string text;
        std::uint64_t set_id;
        bool found;
    };
    const Case cases[] = {
        {"extension in capitals, CRLF", "Map [Hard].OSU",
         "osu file format v14\r\nBeatmapID:456\r\n", 123, true},
        {"blank after the colon", "m.osu", "BeatmapID: 456\n", 123, false},
        {"blanks around the line", "m.osu", "  BeatmapID:456 \t\n", 123, true},
        {"another id", "m.osu", "BeatmapID:4567\n", 123, false},
        {"key in small letters", "m.osu", "beatmapid:456\n", 123, false},
        {"a backup copy", "m.osu.bak", "BeatmapID:456\n", 123, false},
        {"only a dot and the extension", ".osu", "BeatmapID:456\n", 123, false},
        {"set id 0 looks everywhere", "m.osu", "BeatmapID:456\n", 0, true},
        {"the wrong set id", "m.osu", "BeatmapID:456\n", 12, false},
        {"a byte that is not UTF-8", "m.osu", "Title:Caf\xe9\nBeatmapID:456\n", 123, true},
    };
    for (const auto& c : cases) {
        // Clears the tree, as a file left from the case before could satisfy a case that expects
        // nothing.
        fs::remove_all(songs);
        write_file(set / c.file, c.text);
        const auto got = find_osu_by_beatmap_id(songs, c.set_id, 456);
        ASSERT_EQ(got.has_value(), c.found) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->first, set) << c.what;
        // The text comes back with invalid bytes replaced, so it can differ from the file on disk.
        // In the last case the bad byte stands before the id line, and the search still has to
        // reach that line.
        EXPECT_EQ(got->second, platform::utf8_lossy(c.text)) << c.what;
    }
    EXPECT_FALSE(find_osu_by_beatmap_id(t / "missing", 0, 456));
}

// Stray archives listed before the map's folder (the listing's order is the file system's, so
// enough of them are made that one comes first) are passed over, with or without a set id.
TEST(FindOsuByBeatmapId, StrayFilesBeforeTheFolderDoNotHideTheMap) {
    TempFolder t;
    const fs::path songs = t / "Songs";
    const fs::path set = songs / "321 Map";
    // The only real map. The archives made next also begin with "321 ", so they pass the set-name
    // rule and a search by set id meets them too.
    write_file(set / "map.osu", "osu file format v14\nBeatmapID:9\n");
    for (int i = 0; i < 40; ++i)
        write_file(songs / ("321 stray " + std::to_string(i) + ".osz"), "PK");
    bool file_first = false;
    // Looks at the first entry only, in the same kind of listing the search has to get through.
    for (const auto& e : fs::directory_iterator(songs)) {
        file_first = e.is_regular_file();
        break;
    }
    // If the folder came first, the search would succeed without passing a stray file and the test
    // would prove nothing, so it is skipped.
    if (!file_first) GTEST_SKIP() << "the file system listed the folder first";
    // Set id 0 searches every folder, while 321 picks by name; both ways have to get past the
    // archives.
    for (const std::uint64_t set_id : {0u, 321u}) {
        const auto got = find_osu_by_beatmap_id(songs, set_id, 9);
        ASSERT_TRUE(got) << set_id;
        EXPECT_EQ(got->first, set);
    }
}

TEST(MapFolder, TheSongsFolderOfTheInstallation) {
    TempFolder t;
    fakes::StableFolder stable(t / "osu!");
    // Two maps in one set, so the result must be chosen by beatmap id and not just by folder.
    const fs::path set = stable.add_set(41, "Some Map", {4100, 4101});
    const auto got = map_folder(stable.exe(), 41, 4101);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, set);
    EXPECT_NE(got->second.find("BeatmapID:4101"), std::string::npos);
    // Set id 0 means unknown and searches all sets. A wrong set id, as in the next check, does not
    // fall back to that wider search.
    EXPECT_TRUE(map_folder(stable.exe(), 0, 4100));
    EXPECT_FALSE(map_folder(stable.exe(), 42, 4100));
    EXPECT_FALSE(map_folder(std::nullopt, 41, 4100));
    // A BeatmapDirectory elsewhere is followed.
    write_file(stable.root() / "osu!.player.cfg",
               "BeatmapDirectory = " + (t / "maps").string() + "\n");
    // The configured folder does not exist yet, and the old Songs folder, still in place, is not
    // used as a substitute.
    EXPECT_FALSE(map_folder(stable.exe(), 41, 4100));
    // Moving the folder to the configured place is enough for the next call to find the map, with
    // nothing to reload in between.
    fs::rename(stable.songs(), t / "maps");
    EXPECT_TRUE(map_folder(stable.exe(), 41, 4100));
}

// The answer has three values: true and false say whether the set is there, and an empty optional
// says that no answer can be given. Callers must not treat the empty one as "missing".
TEST(HaveMap, NullWithoutOsuStableOrWhileAnotherClientRuns) {
    TempFolder t;
    fakes::StableFolder stable(t / "osu!");
    stable.add_set(50, "Here", {5000});
    const RunningOsu none;
    // As the cases use them, the three flags say in order that an osu! runs, that its path is
    // known, and that it is osu!stable.
    const RunningOsu lazer{true, true, false};
    const RunningOsu pathless{true, false, false};
    const RunningOsu running_stable{true, true, true};
    struct Case {
        std::string what;
        std::optional<fs::path> exe;
        RunningOsu running;
        std::uint64_t set;
        std::optional<bool> want;
    };
    // The set is present in the first three cases, so their empty answers come from the client
    // state alone. Only osu!stable running, or nothing running, lets the folder be consulted; set
    // 0 then gives false and not an empty answer.
    const Case cases[] = {
        {"no osu!stable", std::nullopt, none, 50, std::nullopt},
        {"osu!lazer runs", stable.exe(), lazer, 50, std::nullopt},
        {"an osu! without a known path runs", stable.exe(), pathless, 50, std::nullopt},
        {"osu!stable runs, set here", stable.exe(), running_stable, 50, true},
        {"nothing runs, set here", stable.exe(), none, 50, true},
        {"nothing runs, set missing", stable.exe(), none, 51, false},
        {"set 0", stable.exe(), none, 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(have_map(c.exe, c.running, c.set), c.want) << c.what;
}

}  // namespace
