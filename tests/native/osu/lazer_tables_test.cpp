// The osu!lazer row and table readers, on databases written in the real file's forms, and on
// the real client.realm files.
#include "osu/realm/lazer_tables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/native/realm_writer.h"

namespace {

using fakes::LazerDb;
using fakes::RealmWriter;
using namespace osu::realm;

const std::string kFailure(kRealmFailure);

std::string hex64(char c) { return std::string(64, c); }
std::string md5(char c) { return std::string(32, c); }
// Raises ASCII letters alone and leaves other bytes as they are, whatever the locale, so
// multi-byte characters survive.
std::string ascii_upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that can't
// be opened gives an empty string and no error, which is why the callers check the size before
// using the bytes.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(LazerSkins, ListEverySkinWithItsResolvedFiles) {
    LazerDb db;
    LazerDb::Skin plain;
    // Bytes 0 to 15 in order make each byte's place visible in the expected id text, so a swapped
    // group would show.
    for (int k = 0; k < 16; ++k) plain.id[k] = static_cast<std::uint8_t>(k);
    plain.name = std::nullopt;
    plain.creator = "someone";
    plain.hash = "abc";
    // The value 2 is expected to read as not protected, while the 1 in the built-in skin below
    // reads as protected.
    plain.is_protected = 2;
    plain.delete_pending = 1;
    // Usage 0 resolves and is kept both times. Usage 1 has no link and usage 2 leads to a hash
    // that is not hex, so these two are counted in `missing`: two files and two missing from four
    // entries.
    plain.files = {0, 1, 2, 0};  // the first usage twice
    LazerDb::Skin builtin;
    builtin.name = "osu! (triangles)";
    builtin.is_protected = 1;
    db.skins = {plain, builtin};
    db.usages = std::vector<LazerDb::Usage>{
        {1, "skin.ini"},    // File key 0
        {0, "cursor.png"},  // no File link
        {2, "hit300.png"},  // File key 1: its hash is not 64 hex digits
    };
    // Six capitals and 58 zeros make 64 hex digits, so the first hash is valid and is returned
    // lowered. The second has the right length but 'g' is no hex digit.
    db.files = {"ABCDEF" + hex64('0').substr(6), hex64('g')};

    auto got = realm_skins(db.build());
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got.value().size(), 2u);
    const RealmSkin& s = got.value()[0];
    EXPECT_EQ(s.id, "00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.creator, "someone");
    EXPECT_EQ(s.hash, "abc");
    EXPECT_FALSE(s.is_protected);
    EXPECT_TRUE(s.delete_pending);
    const std::string lowered = "abcdef" + hex64('0').substr(6);
    ASSERT_EQ(s.files.size(), 2u);
    EXPECT_EQ(s.files[0].filename, "skin.ini");
    EXPECT_EQ(s.files[0].hash, lowered);
    EXPECT_EQ(s.files[1].filename, "skin.ini");
    EXPECT_EQ(s.missing, 2u);
    const RealmSkin& t = got.value()[1];
    EXPECT_EQ(t.name, "osu! (triangles)");
    EXPECT_TRUE(t.is_protected);
    EXPECT_TRUE(t.files.empty());
    EXPECT_EQ(t.missing, 0u);
}

TEST(LazerSkins, FailWithoutTheFileUsageTable) {
    LazerDb with_rows;
    with_rows.skins = {LazerDb::Skin{}};
    with_rows.usages = std::nullopt;
    // The same database with its skins removed: the missing table is a failure even when no skin
    // row would need it.
    LazerDb without_rows = with_rows;
    without_rows.skins.clear();
    for (const LazerDb& db : {with_rows, without_rows}) {
        auto got = realm_skins(db.build());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), kFailure);
    }
}

TEST(LazerCollections, KeepEntriesOfThirtyTwoCharactersLowered) {
    LazerDb db;
    // Of the seven entries, those of 31 and 33 characters, the empty one and the null one are
    // dropped. The last is kept: É takes two bytes, so it has 33 bytes but 32 characters. It also
    // shows that hex digits are not demanded here.
    db.collections = std::vector<LazerDb::Collection>{
        {"Favourites",
         std::vector<std::optional<std::string>>{md5('A'), md5('b').substr(1), md5('c') + "c", "",
                                                 std::nullopt, md5('d'),
                                                 "\xC3\x89" + md5('E').substr(1)}},
        {std::nullopt, std::nullopt},
    };
    auto got = realm_collections(db.build());
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got.value().size(), 2u);
    EXPECT_EQ(got.value()[0].name, "Favourites");
    // Characters are counted, not bytes, and only ASCII letters are lowered.
    EXPECT_EQ(got.value()[0].md5s,
              (std::vector<std::string>{md5('a'), md5('d'), "\xC3\x89" + md5('e').substr(1)}));
    // A null name and a null list both read as empty, and the collection itself stays in the
    // result.
    EXPECT_EQ(got.value()[1].name, "");
    EXPECT_TRUE(got.value()[1].md5s.empty());

    // A database without the collections table gives an empty list, unlike the file usage and
    // beatmap tables, whose absence is a failure.
    LazerDb none;
    none.collections = std::nullopt;
    auto empty = realm_collections(none.build());
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty.value().empty());
}

TEST(LazerBeatmaps, MapWantedMd5sToPositiveOnlineIds) {
    LazerDb db;
    // Two rows per leaf put the two rows of md5('a') in different leaves, so the later id 101 has
    // to replace 100 across a leaf boundary.
    db.rows_per_leaf = 2;
    db.beatmaps = {
        {md5('a'), hex64('1'), 1, 100},   {md5('B'), hex64('2'), 1, 0},
        {md5('c'), hex64('3'), 1, -1},    {md5('a'), hex64('4'), 1, 101},
        {std::nullopt, hex64('5'), 1, 7}, {md5('e'), hex64('6'), 1, std::nullopt},
    };
    db.sets = {LazerDb::BeatmapSet{}};
    const std::string bytes = db.build();
    // The entry in capitals is not taken in, so four MD5s remain and `ids` has four places, in the
    // order given here.
    const osu::Md5Wanted wanted = {md5('a'), md5('b'), md5('c'), md5('e'), md5('F')};
    auto got = realm_beatmaps(bytes, wanted);
    ASSERT_TRUE(got) << got.error();
    // Counts MD5s that got a positive id, not rows that matched: 'b', 'c' and 'e' have rows, but
    // their ids are 0, -1 and null.
    EXPECT_EQ(got.value().found, 1u);
    EXPECT_EQ(got.value().ids, (std::vector<std::int64_t>{101, 0, 0, 0}));
    EXPECT_EQ(md5_online_id_map(wanted, got.value()),
              (std::unordered_map<std::string, std::int64_t>{{md5('a'), 101}}));
    // Stored texts match in either case, but a wanted MD5 must already be lower case. The caller
    // has to lower it first; asking in capitals is no error and finds nothing.
    auto upper = realm_beatmaps(bytes, {md5('A')});
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper.value().found, 0u);

    LazerDb no_table = db;
    no_table.with_beatmap_table = false;
    EXPECT_EQ(realm_beatmaps(no_table.build(), {md5('a')}).error(), kFailure);
    EXPECT_EQ(realm_beatmap_sets(no_table.build(), md5('a')).error(), kFailure);
}

TEST(LazerBeatmaps, MatchStoredTextsOfEitherCaseOnly) {
    const std::string wanted = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string what;
        std::vector<LazerDb::Beatmap> rows;
        std::int64_t id;  // what the wanted MD5 gets, 0 for nothing
    };
    const Case cases[] = {
        {"same text", {{wanted, hex64('1'), 1, 5}}, 5},
        {"upper case stored", {{ascii_upper(wanted), hex64('1'), 1, 6}}, 6},
        {"mixed case stored", {{"0123456789ABCDEF0123456789abcDEF", hex64('1'), 1, 7}}, 7},
        {"one character short", {{wanted.substr(1), hex64('1'), 1, 5}}, 0},
        {"one character over", {{wanted + "0", hex64('1'), 1, 5}}, 0},
        {"a letter past f", {{wanted.substr(0, 31) + "g", hex64('1'), 1, 5}}, 0},
        {"a byte outside ASCII", {{wanted.substr(0, 31) + "\xC3", hex64('1'), 1, 5}}, 0},
        {"white space around", {{" " + wanted.substr(1), hex64('1'), 1, 5}}, 0},
        {"later row wins", {{wanted, hex64('1'), 1, 5}, {ascii_upper(wanted), hex64('2'), 1, 9}}, 9},
        {"later row without an id keeps the earlier",
         {{wanted, hex64('1'), 1, 5}, {wanted, hex64('2'), 1, 0}, {wanted, hex64('3'), 1, -1}},
         5},
    };
    for (const auto& c : cases) {
        // One row per leaf spreads a case's rows over several leaves, while eight holds them in a
        // single leaf, as no case has more than four rows. The rule for repeated MD5s must give
        // the same id both ways.
        for (const int per_leaf : {1, 8}) {
            LazerDb db;
            db.rows_per_leaf = per_leaf;
            db.beatmaps = c.rows;
            db.beatmaps.push_back({md5('d'), hex64('4'), 1, 44});  // always found
            db.sets = {LazerDb::BeatmapSet{}};
            // The wanted MD5 given twice and beside texts that can never match.
            const osu::Md5Wanted asked = {md5('d'), wanted, "", ascii_upper(md5('d')), wanted};
            // Five texts become two: the empty one and the one in capitals are not taken in, and
            // the repeated one counts once. The first-seen order stays, so ids[0] belongs to
            // md5('d') and ids[1] to `wanted`.
            ASSERT_EQ(asked.size(), 2u) << c.what;
            auto got = realm_beatmaps(db.build(), asked);
            ASSERT_TRUE(got) << c.what << ": " << got.error();
            EXPECT_EQ(got.value().ids, (std::vector<std::int64_t>{44, c.id})) << c.what;
            EXPECT_EQ(got.value().found, c.id > 0 ? 2u : 1u) << c.what;
            std::unordered_map<std::string, std::int64_t> expected = {{md5('d'), 44}};
            // An MD5 without an id is absent from the map, not present with 0, although `ids` does
            // hold a 0 for it.
            if (c.id > 0) expected[wanted] = c.id;
            EXPECT_EQ(md5_online_id_map(asked, got.value()), expected) << c.what;
        }
    }
}

TEST(LazerBeatmaps, ReadOnlineIdOnlyInLeavesWithAWantedMap) {
    // The table has one row and an MD5Hash column but no OnlineID column. Reading that column
    // early would make the first two calls fail; they succeed because no wanted MD5 is in the
    // leaf.
    RealmWriter w;
    const std::int64_t leaf =
        w.cluster_leaf(RealmWriter::tagged(1), {w.medium_strings({md5('a')})});
    const std::int64_t table = w.table({"MD5Hash"}, RealmWriter::column_keys(1), leaf);
    const std::string bytes = w.finish(w.group_top({"class_Beatmap"}, {table}));
    EXPECT_TRUE(realm_beatmaps(bytes, {}));
    EXPECT_TRUE(realm_beatmaps(bytes, {md5('b')}));
    EXPECT_FALSE(realm_beatmaps(bytes, {md5('a')}));  // the OnlineID column is missing
}

TEST(LazerBeatmapSets, FindOneMapWithItsSetsFiles) {
    struct Case {
        std::string what;
        std::function<void(LazerDb&)> change;
        std::string asked;
        bool found;
    };
    auto base = [] {
        LazerDb db;
        // One row per leaf by default, so the map asked for sits in the second leaf, behind
        // another map. Two cases below depend on this layout.
        db.rows_per_leaf = 1;
        db.beatmaps = {{md5('0'), hex64('0'), 2, 5},
                       {md5('a'), "ABCDEF" + hex64('9').substr(6), 2, 77}};
        // The map's set link 2 means sets[1], as links count from one. That set lists usage 0,
        // usage 1 and usage 0 again; usage 1 has no file link, so two entries named "map.osu"
        // remain.
        db.sets = {LazerDb::BeatmapSet{}, LazerDb::BeatmapSet{{0, 1, 0}, 99, 0}};
        db.usages = std::vector<LazerDb::Usage>{{1, "map.osu"}, {0, "gone.mp3"}};
        db.files = {hex64('f')};
        return db;
    };
    const Case cases[] = {
        {"lower case", [](LazerDb&) {}, md5('a'), true},
        {"upper case asked", [](LazerDb&) {}, md5('A'), true},
        {"upper case stored", [](LazerDb& db) { db.beatmaps[1].md5 = md5('A'); }, md5('a'), true},
        {"stored one longer", [](LazerDb& db) { db.beatmaps[1].md5 = md5('a') + "a"; }, md5('a'),
         false},
        {"not there", [](LazerDb&) {}, md5('c'), false},
        {"set pending deletion", [](LazerDb& db) { db.sets[1].delete_pending = 1; }, md5('a'),
         false},
        {"empty hash", [](LazerDb& db) { db.beatmaps[1].hash = ""; }, md5('a'), false},
        {"null hash", [](LazerDb& db) { db.beatmaps[1].hash = std::nullopt; }, md5('a'), false},
        {"hash of 64 bytes but 63 characters",
         [](LazerDb& db) { db.beatmaps[1].hash = std::string(62, 'a') + "\xC3\xA9"; }, md5('a'),
         false},
        {"no set link", [](LazerDb& db) { db.beatmaps[1].set_link = 0; }, md5('a'), false},
        {"set missing", [](LazerDb& db) { db.beatmaps[1].set_link = 9; }, md5('a'), false},
        {"first match without a set, later leaf with one",
         [](LazerDb& db) {
             // The inserted row has the same MD5 but set link 0. It is alone in its leaf, so the
             // search goes on and reaches the real row in a later leaf.
             db.beatmaps.insert(db.beatmaps.begin(), {md5('a'), hex64('1'), 0, 3});
         },
         md5('a'), true},
        {"first match without a set in the same leaf",
         [](LazerDb& db) {
             // With eight rows per leaf the row without a set and the real row share one leaf. The
             // first match in a leaf stands for that leaf, so the real row behind it is not tried
             // and the result is a miss.
             db.rows_per_leaf = 8;
             db.beatmaps.insert(db.beatmaps.begin(), {md5('a'), hex64('1'), 0, 3});
         },
         md5('a'), false},
    };
    for (const auto& c : cases) {
        LazerDb db = base();
        c.change(db);
        // Unlike realm_beatmaps, this reader accepts an MD5 in capitals. A map that is absent or
        // unusable is a success holding an empty optional, so the outer result is asserted for
        // each case.
        auto got = realm_beatmap_sets(db.build(), c.asked);
        ASSERT_TRUE(got) << c.what;
        ASSERT_EQ(got.value().has_value(), c.found) << c.what;
        if (!c.found) continue;
        const RealmMapFiles& m = *got.value();
        EXPECT_EQ(m.hash, "abcdef" + hex64('9').substr(6)) << c.what;
        EXPECT_EQ(m.beatmap_id, 77) << c.what;
        EXPECT_EQ(m.set_id, 99) << c.what;
        ASSERT_EQ(m.files.size(), 2u) << c.what;  // the unresolved usage is left out
        EXPECT_EQ(m.files[0].filename, "map.osu");
        EXPECT_EQ(m.files[1].filename, "map.osu");
        EXPECT_EQ(m.files[0].hash, hex64('f'));
    }

    // Negative ids do not spoil the find; they come back as 0, the value for an unknown id.
    LazerDb unknown_ids = base();
    unknown_ids.beatmaps[1].online_id = -1;
    unknown_ids.sets[1].online_id = -5;
    auto got = realm_beatmap_sets(unknown_ids.build(), md5('a'));
    ASSERT_TRUE(got && got.value());
    EXPECT_EQ(got.value()->beatmap_id, 0);
    EXPECT_EQ(got.value()->set_id, 0);
}

TEST(LazerTables, GiveUpQuicklyOnATreeThatFansOutWithoutEnd) {
    // Each inner node lists the next one fifteen times: far more leaves than the visit limit.
    RealmWriter w;
    // The leaf has no rows, so nothing in the data itself limits the walk: a limit on rows read
    // would never be reached.
    std::int64_t node = w.cluster_leaf(RealmWriter::tagged(0), {w.medium_strings({}), w.ints({})});
    for (int level = 0; level < 8; ++level) {
        // The same child offset is listed fifteen times, so nine small nodes stand for 15^8, about
        // 2.5 billion, leaf visits. Only a limit on visits can end this in reasonable time.
        node = w.cluster_inner(0, 1, std::vector<std::int64_t>(15, node));
    }
    const std::int64_t table = w.table({"MD5Hash", "OnlineID"}, RealmWriter::column_keys(2), node);
    const std::string bytes = w.finish(w.group_top({"class_Beatmap"}, {table}));
    const auto start = std::chrono::steady_clock::now();
    auto got = realm_beatmaps(bytes, {md5('a')});
    // Reaching the limit must be a failure, not an empty answer that would pass for "no such map".
    EXPECT_FALSE(got);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// ---- the real files ------------------------------------------------------------------------

// The built-in skins osu!lazer creates in every database, with their fixed IDs.
const std::string kTrianglesId = "2991cfd8-2140-469a-bcb9-2ec23fbce4ad";
const std::string kClassicId = "81f02cd3-eec6-4865-ac23-fae26a386187";

// The same GUID as .NET writes its bytes: the first three groups byte-swapped. osu!lazer
// stored IDs that way until it marked a database with "dotnet_guid_representation_fixed".
std::string dotnet_order(const std::string& id) {
    auto swap_group = [](const std::string& g) {
        std::string out;
        // Takes two hex digits, one byte, at a time from the end, so the length must be even:
        // "2991cfd8" gives "d8", "cf", "91", "29", joined as "d8cf9129".
        for (std::size_t i = g.size(); i >= 2; i -= 2) out += g.substr(i - 2, 2);
        return out;
    };
    // The first three groups are swapped; substr(18) starts at the dash before the fourth group,
    // so the rest is copied with its dash.
    return swap_group(id.substr(0, 8)) + "-" + swap_group(id.substr(9, 4)) + "-" +
           swap_group(id.substr(14, 4)) + id.substr(18);
}

std::string map_md5_in(const std::string& bytes) {
    // The one map of these databases: its MD5 and its .osu file's name are visible in the
    // bytes.
    const std::string md5 = "27d9765612170a9517f0a5e8b4613f06";
    // An empty result lets the caller stop with a clear failure if the fixture no longer holds
    // this map, before the readers are blamed.
    return bytes.find(md5) == std::string::npos ? "" : md5;
}

TEST(LazerRealFile, EveryReaderReadsClientRealm) {
    const std::string bytes = slurp(MIRELOQUIN_FIXTURES "/lazer/client.realm");
    // Also catches a missing fixture, which slurp returns as an empty string.
    ASSERT_EQ(bytes.size(), 65536u);

    auto skins = realm_skins(bytes);
    ASSERT_TRUE(skins) << skins.error();
    std::vector<std::string> ids;
    for (const auto& s : skins.value()) {
        ids.push_back(s.id);
        EXPECT_TRUE(s.is_protected) << s.name;
        EXPECT_EQ(s.creator, "team osu!");
        // Looking for the name in the raw bytes shows that it was read from the file and not made
        // up, without fixing the names in the test.
        EXPECT_NE(bytes.find(s.name), std::string::npos) << s.name;
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{dotnet_order(kClassicId), dotnet_order(kTrianglesId)}));

    auto collections = realm_collections(bytes);  // this database has no collections table
    ASSERT_TRUE(collections) << collections.error();
    EXPECT_TRUE(collections.value().empty());

    const std::string md5 = map_md5_in(bytes);
    ASSERT_FALSE(md5.empty());
    auto ids_by_md5 = realm_beatmaps(bytes, {md5});
    ASSERT_TRUE(ids_by_md5) << ids_by_md5.error();
    EXPECT_EQ(ids_by_md5.value().found, 0u);  // a local map without an online id

    // Asked in capitals although the file holds the text in lower case, so the lowering is tried
    // on a real database too.
    auto map = realm_beatmap_sets(bytes, "27D9765612170A9517F0A5E8B4613F06");
    ASSERT_TRUE(map) << map.error();
    ASSERT_TRUE(map.value().has_value());
    const RealmMapFiles& m = *map.value();
    EXPECT_NE(bytes.find(m.hash), std::string::npos);
    EXPECT_EQ(m.beatmap_id, 0);
    std::vector<std::string> names;
    for (const auto& f : m.files) {
        names.push_back(f.filename);
        EXPECT_NE(bytes.find(f.hash), std::string::npos);
        // osu!lazer names a map by the SHA-256 of its .osu file, the same hash the file store uses.
        if (f.filename.size() > 4 && f.filename.substr(f.filename.size() - 4) == ".osu") {
            EXPECT_EQ(f.hash, m.hash);
        }
    }
    // Sorted because the order of a set's files is not what this test is about.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"audio.mp3", "cYsmix - triangles (peppy) [peppy].osu"}));
}

TEST(LazerRealFile, DamagedCopiesGiveAResultOrTheOneText) {
    // Damage may or may not touch what a given reader needs, so both outcomes pass. What is
    // required is that each call returns, and that a failure carries the one fixed text.
    for (const char* name : {"client-corrupt-1.realm", "client-corrupt-2.realm"}) {
        const std::string bytes = slurp(std::string(MIRELOQUIN_FIXTURES "/lazer/") + name);
        ASSERT_EQ(bytes.size(), 65536u) << name;
        auto skins = realm_skins(bytes);
        if (skins) {
            // These copies were written after osu!lazer began storing IDs in their real order.
            for (const auto& s : skins.value()) {
                // Compared without dotnet_order, unlike the ids of the undamaged database above.
                EXPECT_TRUE(s.id == kClassicId || s.id == kTrianglesId) << s.id;
            }
        } else {
            EXPECT_EQ(skins.error(), kFailure);
        }
        auto collections = realm_collections(bytes);
        if (!collections) {
            EXPECT_EQ(collections.error(), kFailure);
        }
        auto beatmaps = realm_beatmaps(bytes, {"27d9765612170a9517f0a5e8b4613f06"});
        if (!beatmaps) {
            EXPECT_EQ(beatmaps.error(), kFailure);
        }
        auto sets = realm_beatmap_sets(bytes, "27d9765612170a9517f0a5e8b4613f06");
        if (!sets) {
            EXPECT_EQ(sets.error(), kFailure);
        }
    }
}

}  // namespace
