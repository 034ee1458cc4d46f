// Finding a map by the MD5 of its .osu file: the MD5 rule, the order of the clients, the
// remembered finds and misses, one search for many asks, and the background picture.
#include "osu/localmap/local_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/native/osu_folders.h"
#include "osu/localmap/md5.h"
#include "osu/localmap/stable_index.h"

namespace {

using namespace osu;
using fakes::TempFolder;
using fakes::write_file;
using namespace std::chrono_literals;

// Runs a MapLookup over a made osu!stable folder with the real stable search, and over an
// osu!lazer whose answer is set by hand. Both searches are counted, which is how the tests tell a
// remembered answer from a new search. The callbacks hold `this`, so a Fixture must stay where it
// was built.
struct Fixture {
    TempFolder t;
    fakes::StableFolder stable{t / "osu!"};
    // Moved by hand, so no test waits for real time. Starting at one hour leaves room to turn it
    // back by 1000 s without going below zero.
    std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
    MapLookup lookup{[this] { return clock; }};
    std::atomic<int> stable_searches{0};
    std::atomic<int> lazer_searches{0};
    // Empty means that osu!lazer was asked and does not have the map.
    std::optional<LocalMapHead> lazer_answer;
    MapLookupSources sources;

    Fixture() {
        sources.stable_exe = [this] { return std::optional(stable.exe()); };
        sources.local_data_dir = [this] { return std::optional(t / "local"); };
        sources.stable_find = [this](const fs::path& songs, const std::string& md5,
                                     const fs::path& index) {
            ++stable_searches;
            return stable_map_lookup(songs, md5, index);
        };
        // The path is always given, but nothing creates the folder. A test brings osu!lazer into
        // play by writing client.realm there.
        sources.lazer_data_dir = [this] { return std::optional(t / "lazer"); };
        sources.lazer_find = [this](const fs::path&, const std::string&) {
            ++lazer_searches;
            return lazer_answer;
        };
    }
    // One set per map; its .osu file's MD5.
    std::string add_map(std::int64_t set, std::int64_t id) {
        const auto dir = stable.add_set(set, "Map " + std::to_string(set), {id});
        // Hashes the bytes on disk, so the MD5 matches what the search will read. Set 100 with map
        // 1000 gives the file "Map 100 [1000].osu".
        return md5_hex(fakes::read_all(dir / ("Map " + std::to_string(set) + " [" +
                                              std::to_string(id) + "].osu")));
    }
};

TEST(Md5Rule, LowersAsciiThenNeedsExactly32HexDigits) {
    // The case ending in C3 80 has 32 bytes, so it passes on length and must be refused for its
    // digits.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcdef"},
        {std::string(31, 'a'), std::nullopt},
        {std::string(33, 'a'), std::nullopt},
        {std::string(31, 'a') + "g", std::nullopt},
        {std::string(30, 'a') + "\xc3\x80", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(normalise_md5(in), want) << in;
}

TEST(LocalMapLookup, FindsAStableMapByItsMd5InEitherCase) {
    Fixture f;
    const std::string md5 = f.add_map(100, 1000);
    std::string upper = md5;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto map = f.lookup.find(f.sources, upper);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->beatmap_id, 1000);
    EXPECT_EQ(map->set_id, 100);
    EXPECT_TRUE(map->audio);
    // Asked in lower case after a find in capitals: finds are kept under the normalised MD5, so
    // both spellings share one entry.
    EXPECT_EQ(f.lookup.remembered(md5), MapLookup::Remembered::found);
    const std::string json = local_map_json(map).dump();
    EXPECT_TRUE(json.starts_with(R"({"osu":"osu file format v14)")) << json;
    // The song appears as true or false and not as a path, so the JSON does not show where the
    // file lies.
    EXPECT_TRUE(json.ends_with(R"(\r\n","beatmap_id":1000,"set_id":100,"song":true})")) << json;
    EXPECT_EQ(local_map_json(std::nullopt).dump(), "null");
}

TEST(LocalMapLookup, BadMd5sTouchNeitherList) {
    Fixture f;
    for (const std::string& bad : {std::string(31, 'a'), std::string(33, 'a'),
                                  std::string(31, 'a') + "g"}) {
        EXPECT_FALSE(f.lookup.find(f.sources, bad));
        // These texts have no normalised form, so the raw text is asked for. `unknown` means that
        // neither a find nor a miss was kept, so bad input can't fill the memory.
        EXPECT_EQ(f.lookup.remembered(normalise_md5(bad).value_or(bad)),
                  MapLookup::Remembered::unknown);
    }
    EXPECT_EQ(f.stable_searches, 0);
    EXPECT_EQ(read_map_background(f.lookup.find(f.sources, "zz")).failure, "no picture");
}

TEST(LocalMapLookup, OsuLazerFirstAndOnlyWithItsDatabase) {
    Fixture f;
    const std::string md5 = f.add_map(100, 1000);
    LocalMapHead lazer;
    lazer.osu = "from lazer";
    lazer.beatmap_id = 7;
    f.lazer_answer = lazer;
    // No client.realm in the data folder: osu!lazer is not asked.
    EXPECT_EQ(f.lookup.find(f.sources, md5)->beatmap_id, 1000);
    EXPECT_EQ(f.lazer_searches, 0);

    Fixture g;
    const std::string md5g = g.add_map(100, 1000);
    // The file only has to exist: lazer_find is replaced here, so its contents are never parsed.
    write_file(g.t / "lazer" / "client.realm", "T-DB");
    g.lazer_answer = lazer;
    EXPECT_EQ(g.lookup.find(g.sources, md5g)->osu, "from lazer");
    EXPECT_EQ(g.stable_searches, 0);
    // osu!lazer without the map: osu!stable is searched next.
    g.lazer_answer.reset();
    // A new map, because md5g would be answered from memory. The final count of 2 is one osu!lazer
    // search for each of the two MD5s.
    const std::string other = g.add_map(200, 2000);
    EXPECT_EQ(g.lookup.find(g.sources, other)->beatmap_id, 2000);
    EXPECT_EQ(g.lazer_searches, 2);
}

TEST(LocalMapLookup, EightFindsOldestOutAndAHitDoesNotRefresh) {
    Fixture f;
    std::vector<std::string> md5s;
    for (int i = 1; i <= 9; ++i) md5s.push_back(f.add_map(i, 100 + i));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(f.lookup.find(f.sources, md5s[i]));
    EXPECT_EQ(f.lookup.remembered(md5s[0]), MapLookup::Remembered::found);
    ASSERT_TRUE(f.lookup.find(f.sources, md5s[1]));  // a hit: the order stays
    ASSERT_TRUE(f.lookup.find(f.sources, md5s[8]));  // the ninth pushes out the first
    EXPECT_EQ(f.lookup.remembered(md5s[0]), MapLookup::Remembered::unknown);
    EXPECT_EQ(f.lookup.remembered(md5s[1]), MapLookup::Remembered::found);
    ASSERT_TRUE(f.lookup.find(f.sources, md5s[0]));  // back again: now the second goes
    EXPECT_EQ(f.lookup.remembered(md5s[1]), MapLookup::Remembered::unknown);
    // Eight first finds, one for the ninth map and one for the first map after it was pushed out
    // make 10. The hit on md5s[1] adds none.
    EXPECT_EQ(f.stable_searches, 10);
}

TEST(LocalMapLookup, AMissIsAnsweredFromMemoryFor600Seconds) {
    Fixture f;
    const std::string unknown(32, 'e');
    EXPECT_FALSE(f.lookup.find(f.sources, unknown));
    EXPECT_EQ(f.stable_searches, 1);
    // Installed meanwhile: still a miss until the 600 s are up.
    f.clock += 599s;
    EXPECT_FALSE(f.lookup.find(f.sources, unknown));
    EXPECT_EQ(f.stable_searches, 1);
    // Now exactly 600 s old: the limit itself already counts as expired, while 599 s did not.
    f.clock += 1s;
    EXPECT_FALSE(f.lookup.find(f.sources, unknown));
    EXPECT_EQ(f.stable_searches, 2);
    // A clock that goes back never makes an age negative.
    f.clock -= 1000s;
    // The second miss was noted at 4200 s and the clock now shows 3200 s. The miss has to stand
    // and not be taken for an expired one.
    EXPECT_EQ(f.lookup.remembered(unknown), MapLookup::Remembered::missing);
}

TEST(LocalMapLookup, TwoAsksForOneUnknownMd5SearchOnce) {
    Fixture f;
    std::atomic<bool> release{false};
    std::atomic<int> inside{0};
    // Holds the first search open until `release`, so the second ask can arrive while it is still
    // running.
    f.sources.stable_find = [&](const fs::path&, const std::string&, const fs::path&) {
        ++f.stable_searches;
        ++inside;
        while (!release) std::this_thread::sleep_for(1ms);
        return std::optional<LocalMapHead>{};
    };
    const std::string unknown(32, 'c');
    std::thread first([&] { EXPECT_FALSE(f.lookup.find(f.sources, unknown)); });
    while (inside == 0) std::this_thread::sleep_for(1ms);
    std::thread second([&] { EXPECT_FALSE(f.lookup.find(f.sources, unknown)); });
    // Gives the second thread time to start waiting on the running search. If it comes later, the
    // remembered miss answers it, so the count of 1 holds with either timing.
    std::this_thread::sleep_for(20ms);
    release = true;
    first.join();
    second.join();
    EXPECT_EQ(f.stable_searches, 1);
}

TEST(LocalMapLookup, NoInstallationIsAMiss) {
    Fixture f;
    f.sources.stable_exe = [] { return std::optional<fs::path>{}; };
    EXPECT_FALSE(f.lookup.find(f.sources, std::string(32, 'a')));
    EXPECT_EQ(f.lookup.remembered(std::string(32, 'a')), MapLookup::Remembered::missing);
    // A bare file name has no parent folder, so there is nothing to search. The next ask uses
    // another MD5, since the first is now a remembered miss and would be answered without looking
    // at this path.
    f.sources.stable_exe = [] { return std::optional<fs::path>("osu!.exe"); };  // no parent
    EXPECT_FALSE(f.lookup.find(f.sources, std::string(32, 'b')));
    EXPECT_EQ(f.stable_searches, 0);
}

TEST(MapBackground, SizeCheckedBeforeReadingAndFileErrorsInTheSystemsWords) {
    TempFolder t;
    struct Case {
        std::string what;
        std::optional<std::uint64_t> size;  // none: no file at all
        std::string failure;
    };
    const Case cases[] = {
        {"exactly the cap", MAP_BACKGROUND_MAX_BYTES, ""},
        {"one byte more", MAP_BACKGROUND_MAX_BYTES + 1, "too big"},
        {"deleted after the find", std::nullopt, "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        LocalMapHead map;
        map.background = t / "bg.png";
        // Clears the previous case's file; otherwise the case without a file would find the one
        // left by the case before it. Nothing to remove is no error.
        fs::remove(t / "bg.png");
        // A sparse file has the wanted length without its bytes being written, so sizes at the cap
        // stay cheap.
        if (c.size) fakes::sparse_file(t / "bg.png", *c.size);
        const auto got = read_map_background(map);
        EXPECT_EQ(got.failure, c.failure) << c.what;
        // Exactly one of the two is set: bytes with an empty failure text, or a failure text
        // without bytes.
        EXPECT_EQ(got.bytes.has_value(), c.failure.empty()) << c.what;
        if (got.bytes) {
            EXPECT_EQ(got.bytes->size(), *c.size) << c.what;
        }
    }
    LocalMapHead none;
    // A map without a picture and no map at all give the same words, so a caller can pass on a
    // find's result unchecked.
    EXPECT_EQ(read_map_background(none).failure, "no picture");
    EXPECT_EQ(read_map_background(std::nullopt).failure, "no picture");
}

}  // namespace
