// One osu!lazer map by the MD5 of its .osu file: the database row joined with a small file
// store, where a replaced file, an asked MD5 in capitals, bad UTF-8 and files whose names differ
// only in case each decide what is found.
#include "osu/localmap/lazer_map.h"

#include <gtest/gtest.h>

#include <functional>

#include "fakes/native/lazer_folder.h"
#include "fakes/native/osu_folders.h"
#include "fakes/native/realm_writer.h"
#include "osu/localmap/md5.h"
#include "osu/realm/realm_file.h"

namespace {

using namespace osu;
using fakes::LazerDb;
using fakes::TempFolder;
using fakes::write_file;

std::string hex64(char c) { return std::string(64, c); }

// A data folder with one set (usages: the .osu, the song, the picture) and its store files.
struct LazerFolder {
    TempFolder t;
    fs::path data = t / "lazer";
    // The names here differ from the set's usages in case ("audio.mp3" against "Audio.MP3",
    // "bg.JPG" against "bg.jpg"), so a plain find already needs matching without regard to case.
    // The ids 11 and 22 differ from the database's 700 and 900, which shows where an id came from.
    std::string osu =
        "osu file format v14\n[General]\nAudioFilename: audio.mp3\n[Metadata]\n"
        "BeatmapID:11\nBeatmapSetID:22\n[Events]\n0,0,\"bg.JPG\",0,0\n";
    LazerDb db;
    std::map<std::string, std::string> store;  // hash -> bytes
    std::optional<std::string> replace_osu;    // the stored .osu afterwards ("" removes it)

    LazerFolder() {
        // The MD5 stays null until write() fills it in. The third value is the set link, counted
        // from one: 1 means sets[0], and 0 would mean no set.
        db.beatmaps = {{std::nullopt, hex64('a'), 1, 700}};
        db.sets = {LazerDb::BeatmapSet{{0, 1, 2}, 900, 0}};
        // A set lists usages by index from zero, but a usage links to its file counting from one.
        // So usage 1, {2, "Audio.MP3"}, leads to files[1], the hash of 'b', whose store bytes are
        // "song".
        db.usages = std::vector<LazerDb::Usage>{{1, "map.osu"}, {2, "Audio.MP3"}, {3, "bg.jpg"}};
        db.files = {hex64('a'), hex64('b'), hex64('c')};
        // Hash 'a' is left out because write() stores `osu` under the map row's own hash.
        store = {{hex64('b'), "song"}, {hex64('c'), "picture"}};
    }
    // Writes client.realm (the map's MD5 that of `osu`) and the store; the asked MD5.
    std::string write() {
        // Hashed here and not in the constructor, so a case that changes `osu` first still gets a
        // matching row. The row must have its MD5 before build() turns the database into bytes.
        const std::string md5 = md5_hex(osu);
        db.beatmaps[0].md5 = md5;
        write_file(data / "client.realm", db.build());
        write_file(lazer_store_path(data, db.beatmaps[0].hash.value_or("")), osu);
        for (const auto& [hash, bytes] : store) write_file(lazer_store_path(data, hash), bytes);
        // Runs after the database is written, so the row keeps the MD5 of the old text while the
        // stored bytes change. No value leaves the file alone, "" removes it, and other text
        // overwrites it.
        const fs::path stored = lazer_store_path(data, hex64('a'));
        if (replace_osu && replace_osu->empty())
            fs::remove(stored);
        else if (replace_osu)
            write_file(stored, *replace_osu);
        return md5;
    }
};

TEST(LazerStorePath, FirstCharacterThenFirstTwoThenTheHash) {
    EXPECT_EQ(lazer_store_path("/d", "3f" + std::string(62, '0')),
              fs::path("/d/files/3/3f") / ("3f" + std::string(62, '0')));
}

TEST(LazerMap, FindsTheMapWithItsStoreFiles) {
    struct Case {
        std::string what;
        std::function<void(LazerFolder&)> change;
        std::function<std::string(const std::string& md5)> ask;  // from the written MD5
        bool found;
        // The defaults describe the untouched folder: both files present, and the ids taken from
        // the database rather than from the .osu text.
        bool audio = true;
        bool background = true;
        std::int64_t beatmap_id = 700;
        std::int64_t set_id = 900;
    };
    auto same = [](const std::string& m) { return m; };
    const Case cases[] = {
        {"as stored", [](LazerFolder&) {}, same, true},
        {"asked in capitals", [](LazerFolder&) {},
         [](const std::string& m) {
             std::string up = m;
             for (char& c : up)
                 if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
             return up;
         },
         true},
        {"store file replaced by other contents (after the database was written)",
         [](LazerFolder& f) { f.replace_osu = f.osu + "changed"; }, same, false},
        {"store file missing", [](LazerFolder& f) { f.replace_osu = ""; }, same, false},
        {"not in the database", [](LazerFolder&) {},
         [](const std::string&) { return std::string(32, '0'); }, false},
        {"a stored hash that is not hex digits names no file",
         [](LazerFolder& f) { f.db.beatmaps[0].hash = std::string(63, 'a') + "/"; }, same, false},
        {"song and picture missing from the store", [](LazerFolder& f) { f.store.clear(); }, same,
         true, false, false},
        {"case twins: the first listed is taken even when its file is missing",
         [](LazerFolder& f) {
             // The new usage has index 3 and links to files[3], hash 'd', which has no store file.
             // Order {0, 3, 1, 2} puts it ahead of "Audio.MP3", so the map is found without a song
             // although the bytes of 'b' are there: the choice is made before the file is looked
             // for.
             f.db.usages->push_back({4, "audio.mp3"});
             f.db.sets[0].files = {0, 3, 1, 2};
             f.db.files.push_back(hex64('d'));
             f.store = {{hex64('b'), "song"}, {hex64('c'), "picture"}};  // no file 'd'
         },
         same, true, false, true},
        {"case twins: the first present one",
         [](LazerFolder& f) {
             f.db.usages->push_back({4, "AUDIO.mp3"});
             f.db.files.push_back(hex64('d'));
         },
         same, true},
        {"a set file whose hash is not hex digits is not used",
         [](LazerFolder& f) { f.db.files[1] = std::string(63, 'b') + "."; }, same, true, false},
        {"no ids in the database: the .osu lines",
         [](LazerFolder& f) {
             // Zero and negative ids both count as unknown, so the BeatmapID and BeatmapSetID
             // lines decide: 11 and 22.
             f.db.beatmaps[0].online_id = 0;
             f.db.sets[0].online_id = -1;
         },
         same, true, true, true, 11, 22},
        {"no ids anywhere",
         [](LazerFolder& f) {
             f.db.beatmaps[0].online_id = -3;
             f.db.sets[0].online_id = 0;
             // This text has neither id lines nor a picture line, so both ids end as 0 and no
             // background is expected. The song is still named and found.
             f.osu = "osu file format v14\nAudioFilename: audio.mp3\n";
         },
         same, true, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        LazerFolder f;
        c.change(f);
        const std::string md5 = f.write();
        // Two layers: the outer result fails when the database can't be read, the inner optional
        // is empty when the map isn't found. The cases expect outer success throughout, so a miss
        // is not an error.
        const auto got = realm_find_lazer_map(f.data, c.ask(md5));
        ASSERT_TRUE(got) << c.what << ": " << got.error();
        ASSERT_EQ(got.value().has_value(), c.found) << c.what;
        if (!c.found) continue;
        const LocalMapHead& m = *got.value();
        EXPECT_EQ(m.osu, f.osu) << c.what;
        EXPECT_EQ(m.audio.has_value(), c.audio) << c.what;
        // EXPECT lets the test go on after a mismatch, so the second condition keeps an empty
        // optional from being dereferenced.
        if (c.audio && m.audio) {
            EXPECT_EQ(fakes::read_all(*m.audio), "song") << c.what;
        }
        EXPECT_EQ(m.background.has_value(), c.background) << c.what;
        if (c.background && m.background) {
            EXPECT_EQ(fakes::read_all(*m.background), "picture") << c.what;
        }
        EXPECT_EQ(m.beatmap_id, c.beatmap_id) << c.what;
        EXPECT_EQ(m.set_id, c.set_id) << c.what;
    }
}

TEST(LazerMap, BadUtf8IsReplacedAndTheMapStillFound) {
    LazerFolder f;
    // The lone byte E9 is not valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD. write()
    // hashes the raw bytes, so the MD5 has to be compared with the file as stored; hashing the
    // repaired text would miss the map.
    f.osu = "osu file format v14\nTitle:Caf\xe9\nAudioFilename: audio.mp3\n";
    const auto got = realm_find_lazer_map(f.data, f.write());
    ASSERT_TRUE(got && got.value());
    EXPECT_EQ(got.value()->osu,
              "osu file format v14\nTitle:Caf\xef\xbf\xbd\nAudioFilename: audio.mp3\n");
    EXPECT_TRUE(got.value()->audio);
}

TEST(LazerMap, UnreadableOrDamagedDatabaseIsAFailure) {
    LazerFolder f;
    const std::string md5 = f.write();
    // The good database is written first to get an MD5 that would be found. Damaged contents then
    // give the fixed realm text, while a missing file gives the system's own message.
    write_file(f.data / "client.realm", "T-DB not a realm file");
    const auto damaged = realm_find_lazer_map(f.data, md5);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error(), osu::realm::kRealmFailure);
    fs::remove(f.data / "client.realm");
    const auto missing = realm_find_lazer_map(f.data, md5);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

// The shared builder's folders read as osu!lazer's own: two sets, the second map found with its
// song, its .osu named by the set's own file.
TEST(LazerMap, FoundInAFolderTheBuilderMade) {
    TempFolder t;
    fakes::LazerDataFolder lazer(t / "lazer");
    const std::string other = fakes::osu_text(1, 10);
    const std::string mine = fakes::osu_text(2, 20, "song.ogg", "");
    const auto first = lazer.add_set(10, {{"a.osu", other}, {"audio.mp3", "x"}});
    // The song is named only by this set, and the other set holds its own audio with the bytes
    // "x". Reading "tune" below therefore shows that the link went to the second set.
    const auto second = lazer.add_set(20, {{"b.osu", mine}, {"song.ogg", "tune"}});
    lazer.add_beatmap(first, md5_hex(other), lazer.hash_of(first, "a.osu"), 1);
    lazer.add_beatmap(second, md5_hex(mine), lazer.hash_of(second, "b.osu"), std::nullopt);
    lazer.write();
    const auto got = realm_find_lazer_map(lazer.root(), md5_hex(mine));
    ASSERT_TRUE(got && got.value()) << (got ? "none" : got.error());
    EXPECT_EQ(got.value()->osu, mine);
    ASSERT_TRUE(got.value()->audio);
    EXPECT_EQ(fakes::read_all(*got.value()->audio), "tune");
    EXPECT_FALSE(got.value()->background);
    EXPECT_EQ(got.value()->beatmap_id, 2);  // no online id in the database: the .osu's line
    EXPECT_EQ(got.value()->set_id, 20);
    EXPECT_EQ(*got.value()->audio, lazer.store_path(lazer.hash_of(second, "song.ogg")));
}

}  // namespace
