// The collections of both clients: osu!stable's collection.db first, osu!lazer's after, each
// with the ids this PC knows (osu!lazer's database before osu!stable's index). A damaged file of
// one client only drops that client's part.
#include "osu/collections.h"

#include <gtest/gtest.h>

#include "fakes/native/osu_folders.h"
#include "fakes/native/realm_writer.h"
#include "osu/localmap/md5.h"

namespace {

using namespace osu;
using fakes::LazerDb;
using fakes::TempFolder;
using fakes::write_file;

std::string u32(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}
std::string osu_string(const std::string& s) {
    if (s.empty()) return std::string(1, '\0');
    return std::string("\x0b") + static_cast<char>(s.size()) + s;  // names here are short
}
std::string collection_db(const std::vector<StableCollection>& list) {
    std::string out = u32(20200907) + u32(static_cast<std::uint32_t>(list.size()));
    for (const auto& c : list) {
        out += osu_string(c.name) + u32(static_cast<std::uint32_t>(c.md5s.size()));
        for (const auto& m : c.md5s) out += osu_string(m);
    }
    return out;
}

std::string fixture(const std::string& name) {
    return fakes::read_all(fs::path(MIRELOQUIN_FIXTURES) / name);
}

struct Pc {
    TempFolder t;
    fakes::StableFolder stable{t / "osu!"};
    fs::path lazer = t / "lazer";
    fs::path local = t / "local";
    CollectionSources sources() const { return {stable.exe(), lazer, local}; }
    // A map in the Songs folder; the MD5 of its .osu file.
    std::string add_map(std::int64_t set, std::int64_t id) {
        const fs::path dir = stable.add_set(set, "S" + std::to_string(set), {id});
        return md5_hex(fakes::read_all(
            dir / ("S" + std::to_string(set) + " [" + std::to_string(id) + "].osu")));
    }
};

std::string dump(const framework::Result<std::vector<OsuCollection>>& got) {
    if (!got) return "failure: " + got.error();
    return osu_collections_json(got.value()).dump();
}

TEST(OsuCollections, BothClientsInOrderWithTheIdsThisPcKnows) {
    Pc pc;
    const std::string m1 = pc.add_map(1, 999);  // osu!lazer knows it as 100
    const std::string m2 = pc.add_map(2, 200);  // only in osu!stable
    const std::string m3 = pc.add_map(3, 300);  // osu!lazer has it without an online id
    const std::string m4(32, '4');              // osu!lazer only
    const std::string unknown(32, 'e');
    write_file(pc.stable.root() / "collection.db",
               collection_db({{"Zeta", {m1, m2, m1, unknown}}, {"Empty", {}}}));
    LazerDb db;
    db.beatmaps = {{m1, std::string(64, 'a'), 1, 100},
                   {m3, std::string(64, 'b'), 1, 0},
                   {m4, std::string(64, 'c'), 1, 400}};
    db.sets = {LazerDb::BeatmapSet{}};
    db.collections = std::vector<LazerDb::Collection>{
        {"Alpha", std::vector<std::optional<std::string>>{m3, m1}},
        {"", std::vector<std::optional<std::string>>{m4}},
        {"Nothing kept", std::vector<std::optional<std::string>>{std::string(31, 'a')}}};
    write_file(pc.lazer / "client.realm", db.build());

    EXPECT_EQ(dump(osu_collections_blocking(pc.sources())),
              R"([{"from":"stable","ids":[100,200,100],"maps":4,"name":"Zeta"},)"
              R"({"from":"lazer","ids":[300,100],"maps":2,"name":"Alpha"},)"
              R"({"from":"lazer","ids":[400],"maps":1,"name":""}])");

    // A damaged database drops osu!lazer's collections and ids; osu!stable's index answers.
    write_file(pc.lazer / "client.realm", "T-DB" + std::string(100, '\x01'));
    EXPECT_EQ(dump(osu_collections_blocking(pc.sources())),
              R"([{"from":"stable","ids":[999,200,999],"maps":4,"name":"Zeta"}])");

    // A collection.db that fails to read gives no collection, not even the first.
    write_file(pc.lazer / "client.realm", db.build());
    const std::string whole = collection_db({{"Zeta", {m1}}, {"Second", {m2}}});
    write_file(pc.stable.root() / "collection.db", whole.substr(0, whole.size() - 3));
    EXPECT_EQ(dump(osu_collections_blocking(pc.sources())),
              R"([{"from":"lazer","ids":[300,100],"maps":2,"name":"Alpha"},)"
              R"({"from":"lazer","ids":[400],"maps":1,"name":""}])");
}

TEST(OsuCollections, TheRealFilesGiveOsuStablesTwoAndNoneFromOsuLazer) {
    Pc pc;
    write_file(pc.stable.root() / "collection.db", fixture("stable/collection.db"));
    write_file(pc.lazer / "client.realm", fixture("lazer/client.realm"));
    const auto stored = read_collection_db(fixture("stable/collection.db"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored.value().size(), 2u);
    auto got = osu_collections_blocking(pc.sources());
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got.value().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got.value()[i].from, "stable");
        EXPECT_EQ(got.value()[i].name, stored.value()[i].name);
        EXPECT_EQ(got.value()[i].maps, stored.value()[i].md5s.size());
        EXPECT_TRUE(got.value()[i].ids.empty());  // none of their maps is on this PC
    }
    // osu!lazer's copies it set aside as damaged take nothing from osu!stable's part.
    for (const char* damaged : {"lazer/client-corrupt-1.realm", "lazer/client-corrupt-2.realm"}) {
        write_file(pc.lazer / "client.realm", fixture(damaged));
        auto again = osu_collections_blocking(pc.sources());
        ASSERT_TRUE(again) << damaged;
        ASSERT_GE(again.value().size(), 2u) << damaged;
        EXPECT_EQ(again.value()[0].name, stored.value()[0].name) << damaged;
        EXPECT_EQ(again.value()[1].name, stored.value()[1].name) << damaged;
    }
}

TEST(OsuCollections, MissingClientsAndTheIndex) {
    TempFolder t;
    const fs::path local = t / "local";
    // Neither client: an empty array, and osu!stable's index neither read nor built.
    EXPECT_EQ(dump(osu_collections_blocking({std::nullopt, std::nullopt, local})), "[]");
    EXPECT_FALSE(fs::exists(local / "stable-maps.json"));

    // osu!stable without collection.db: osu!lazer's collections alone.
    Pc pc;
    pc.add_map(5, 500);
    LazerDb db;
    db.sets = {LazerDb::BeatmapSet{}};
    db.collections = std::vector<LazerDb::Collection>{
        {"L", std::vector<std::optional<std::string>>{std::string(32, 'f')}}};
    write_file(pc.lazer / "client.realm", db.build());
    EXPECT_EQ(dump(osu_collections_blocking(pc.sources())),
              R"([{"from":"lazer","ids":[],"maps":1,"name":"L"}])");
    // The MD5 nobody knew sent the lookup to osu!stable's index, which it built.
    EXPECT_TRUE(fs::exists(pc.local / "stable-maps.json"));

    // No local data folder to keep the index in: the one failure.
    EXPECT_EQ(dump(osu_collections_blocking({pc.stable.exe(), pc.lazer, std::nullopt})),
              "failure: unknown path");
}

}  // namespace
