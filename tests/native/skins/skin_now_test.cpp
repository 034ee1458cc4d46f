// The skin in use: the settings line, which client counts, osu!stable's folder with an id that
// follows its files, osu!lazer's skin by game.ini and the five-minute memory of it.
#include "skins/skin_now.h"

#include <gtest/gtest.h>

#include "skin_test_kit.h"

namespace {

using namespace skins;
using skins_test::file_at;
using skins_test::folder_at;

// The key is matched with its letter case, and the value is everything behind the first equals
// sign, trimmed: "a = b" stays whole. An empty first value gives nothing and does not pass the
// search on to a later line.
TEST(CfgSkinValue, TheFirstSkinLineDecides) {
    struct Case {
        std::string text;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"Skin = My Skin\r\nOther = 1\r\n", "My Skin"},
        {"Other=1\nSkin=Last", "Last"},
        {"skin = lower\n", std::nullopt},
        {"Skin =\nSkin = later\n", std::nullopt},
        {"# Skin = commented\n", std::nullopt},
        {"  Skin\t= tabbed  \n", "tabbed"},
        {"Skin = a = b\n", "a = b"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cfg_skin_value(c.text), c.value) << c.text;
    // A user's settings file starts with "osu!." and ends with ".cfg" in lower case. In "osu!.cfg"
    // the two share the dot, which is allowed, while "osu!." alone lacks the ending.
    for (auto [name, ok] : std::vector<std::pair<std::string, bool>>{
             {"osu!.cfg", true}, {"osu!.player.cfg", true}, {"osu!.Player.CFG", false},
             {"osu.cfg", false}, {"osu!.", false}})
        EXPECT_EQ(is_stable_user_cfg(name), ok) << name;
}

// Each source is asked only if the one before it gives no usable answer. In the first case tosu
// wins although both the last client and the newer file speak for osu!stable.
TEST(ChooseSkinClient, TosuThenTheLastClientThenTheNewerSettings) {
    struct Case {
        std::string what;
        std::optional<std::string> tosu, last;
        std::optional<long> ini_time, cfg_time;
        SkinClient client;
    };
    // Client names must be in lower case: "Lazer" from tosu falls through to the last client, and
    // "LAZER" as the last client falls through to the file times, where 3 against 2 picks
    // osu!lazer.
    const Case cases[] = {
        {"tosu says lazer", "lazer", "stable", 1, 2, SkinClient::lazer},
        {"tosu's other case is ignored", "Lazer", "stable", 2, 1, SkinClient::stable},
        {"the last client", std::nullopt, "lazer", 1, 2, SkinClient::lazer},
        {"game.ini newer", std::nullopt, "LAZER", 3, 2, SkinClient::lazer},
        {"a tie is osu!stable", std::nullopt, std::nullopt, 2, 2, SkinClient::stable},
        {"no game.ini time", std::nullopt, std::nullopt, std::nullopt, 2, SkinClient::stable},
        {"no settings file", std::nullopt, std::nullopt, 2, std::nullopt, SkinClient::lazer},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps settings files of earlier cases from taking part in the
        // comparison of times.
        fakes::TempFolder t;
        fs::create_directories(t / "stable");
        fs::create_directories(t / "lazer");
        // A case without a time gets no file at all, so it tests a missing file and not an old
        // one.
        if (c.ini_time) file_at(t / "lazer/game.ini", "", *c.ini_time);
        if (c.cfg_time) file_at(t / "stable/osu!.cfg", "", *c.cfg_time);
        // At 100 this backup is newer than every game.ini here. If its name counted as a settings
        // file, "game.ini newer" and "no settings file" would both turn to osu!stable.
        file_at(t / "stable/osu!.old.cfg.bak", "", 100);
        EXPECT_EQ(choose_skin_client(t / "stable", t / "lazer", c.tosu, c.last), c.client)
            << c.what;
    }
}

// The last part of the ID is the newest time found in the skin, so a client can tell from the ID
// alone that a picture has changed.
TEST(SkinNow, StableAnswersFollowTheSkinsFiles) {
    fakes::TempFolder t;
    file_at(t / "stable/osu!.exe", "exe", 1);
    file_at(t / "stable/osu!.me.cfg", "Skin = Mine\n", 1);
    file_at(t / "stable/Skins/Mine/skin.ini", "", 1000);
    file_at(t / "stable/Skins/Mine/sub/hit300.png", "", 1000);
    // Creating entries moves a folder's own time, so folder times are set after the files, and the
    // inner folder before the outer one.
    folder_at(t / "stable/Skins/Mine/sub", 1000);
    folder_at(t / "stable/Skins/Mine", 1000);
    folder_at(t / "stable/Skins/Tosu", 7);
    SkinNowSources s;
    s.stable_exe = t / "stable/osu!.exe";
    s.stable_user_cfg = shell::neighbours().stable_user_cfg;  // the osu! area's reader
    // The result has two layers: an error, or a success that may hold no skin. The helper checks
    // the first and hands on the second.
    auto ask = [&](std::optional<std::string> folder) {
        auto got = skin_now(s, std::nullopt, folder);
        EXPECT_TRUE(got) << got.error();
        return got.value();
    };
    const auto mine = ask(std::nullopt);
    ASSERT_TRUE(mine);
    EXPECT_EQ(*mine, (SkinNowReply{"stable", "Mine", (t / "stable/Skins/Mine").string(),
                                   "stable:Mine:1000"}));
    // A picture replaced in place moves neither the folder's time nor skin.ini's.
    file_at(t / "stable/Skins/Mine/sub/hit300.png", "new", 2000);
    // The sub folder goes back to 1000, which leaves the picture as the one thing at 2000 when the
    // next ID is made.
    folder_at(t / "stable/Skins/Mine/sub", 1000);
    EXPECT_EQ(ask(std::nullopt)->id, "stable:Mine:2000");
    // A folder passed in wins over the one named in the settings file.
    EXPECT_EQ(ask(std::string("Tosu"))->id, "stable:Tosu:7");
    // A folder that is no single name of the Skins folder is not taken, even where one is there.
    folder_at(t / "elsewhere/Planted", 5);
    folder_at(t / "stable/Skins/Mine/sub", 1000);
    // Every one of these falls back to "Mine" from the settings. "Mine/sub" and the planted folder
    // do exist, so existence is not enough. The last entry is six bytes with a zero byte inside:
    // cut at that byte it would read "Tosu", which is a skin here.
    for (const std::string& ignored : std::vector<std::string>{".", "", "Nowhere", "..", "../../elsewhere/Planted",
                                                                "Mine/sub", "Mine\\sub", "/etc", std::string("Tosu\0x", 6)})
        EXPECT_EQ(ask(ignored)->name, "Mine") << ignored;
    // A skin that is set but has no folder gives the default: no name, no path, and an ID without
    // a time.
    file_at(t / "stable/osu!.me.cfg", "Skin = Gone\n", 1);
    EXPECT_EQ(*ask(std::nullopt), (SkinNowReply{"default", "", std::nullopt, "stable:default"}));
    // An unset path is left out of the JSON and not written as null.
    EXPECT_EQ(to_json(*ask(std::nullopt)).dump(),
              R"({"kind":"default","name":"","id":"stable:default"})");

    // With no client known the call still succeeds, and its value is empty.
    SkinNowSources nothing;
    EXPECT_FALSE(skin_now(nothing, std::nullopt, std::nullopt).value());
}

TEST(SkinNow, LazerAnswersComeFromTheDatabaseAndAreKeptFiveMinutes) {
    fakes::TempFolder t;
    const std::string id = std::string(8, 'a') + "-aaaa-aaaa-aaaa-" + std::string(12, 'a');
    fakes::write_file(t / "lazer/client.realm", "x");
    // Part of the ID is in capitals while the row's is in lower case, so the match depends on
    // lowering it first.
    fakes::write_file(t / "lazer/game.ini", "Skin = " + std::string(8, 'A') + "-AAAA-aaaa-aaaa-" +
                                                std::string(12, 'a') + "\r\n");
    LazerSkinRow row;
    row.id = id;
    row.name = " Neon ";
    row.hash = "h1";
    row.files = {{"skin.ini", skins_test::hash_of('1')}};
    int reads = 0;
    // The reader captures these rows by reference, so edits made below are what the next real read
    // returns. An answer that lacks them came from memory.
    std::vector<LazerSkinRow> rows{row};
    SkinNowSources s;
    s.lazer_data_dir = t / "lazer";
    s.stable_exe = std::nullopt;
    s.read_lazer = [&](const fs::path&) -> framework::Result<LazerSkins> {
        ++reads;
        return std::make_shared<const std::vector<LazerSkinRow>>(rows);
    };
    SkinNowCache cache;
    s.cache = &cache;
    // The test moves this clock by hand, so no waiting is needed and the limit can be hit to the
    // millisecond.
    auto clock = std::chrono::steady_clock::time_point{};
    s.now = [&] { return clock; };
    // The client is given as "stable", yet no osu!stable program is set, so the answer still comes
    // from osu!lazer.
    auto ask = [&] { return skin_now(s, std::string("stable"), std::nullopt).value(); };

    EXPECT_EQ(*ask(), (SkinNowReply{"lazer", "Neon", "lazer:" + id, "lazer:" + id + ":h1"}));
    rows[0].hash = "h2";
    // At 299.999 seconds the old hash is still given and the reader has run once. One millisecond
    // more makes 300 seconds, and the rows are read again.
    clock += std::chrono::seconds(299) + std::chrono::milliseconds(999);
    EXPECT_EQ(ask()->id, "lazer:" + id + ":h1");
    EXPECT_EQ(reads, 1);
    clock += std::chrono::milliseconds(1);
    EXPECT_EQ(ask()->id, "lazer:" + id + ":h2");

    rows[0].is_protected = true;
    // The clock has not moved since the last read, so the first cache would still answer with the
    // old row. An empty one forces a read.
    SkinNowCache fresh;
    s.cache = &fresh;
    // A protected skin counts as the default: it keeps its trimmed name but has no path, and its
    // ID carries no hash.
    EXPECT_EQ(*ask(), (SkinNowReply{"default", "Neon", std::nullopt, "lazer:" + id}));
    // At 35 bytes this is no ID, so no row is looked for and the answer is the plain default.
    fakes::write_file(t / "lazer/game.ini", "Skin = " + std::string(35, 'a') + "\n");
    EXPECT_EQ(ask()->id, "lazer:default");

    s.read_lazer = [](const fs::path&) -> framework::Result<LazerSkins> {
        return framework::fail("osu!lazer is not on this PC.");
    };
    // This ID has not been asked for before, so memory cannot answer it, and the reader's error
    // comes through unchanged.
    fakes::write_file(t / "lazer/game.ini", "Skin = " + std::string(36, 'b') + "\n");
    auto failed = skin_now(s, std::nullopt, std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "osu!lazer is not on this PC.");
}

}  // namespace
