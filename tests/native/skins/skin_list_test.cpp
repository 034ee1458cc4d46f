// The skin list: folders and archives found, their order, the current marks, osu!lazer's skins
// placed after osu!stable's and the exports of skins osu!lazer still holds left out.
#include "skins/skin_list.h"

#include <gtest/gtest.h>

#include "skin_test_kit.h"

namespace {

using namespace skins;
using skins_test::file_at;
using skins_test::folder_at;

// Each item becomes "kind:name", with "*" behind the current one, so one vector comparison checks
// order, kind and mark together. Path and time are not in the text and need their own checks.
std::vector<std::string> names(const std::vector<SkinListItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.kind + ":" + i.name + (i.current ? "*" : ""));
    return out;
}

// The maker the osu! area provides, as the tests need it.
SkinListItem lazer_item(const LazerSkinRow& row, const std::optional<std::string>& in_use) {
    // The name is copied untrimmed and the ID must match exactly. That is why a row named " A:B "
    // shows up with its spaces in the merge test below. The time stays 0.
    return {std::string(row.name), "lazer:" + row.id, "lazer", in_use && *in_use == row.id, 0};
}

// By default a row has one file. Passing false for with_files leaves the file list empty, and
// merge_skin_list does not list such a row.
LazerSkinRow row(std::string name, std::string creator, std::string id = "id",
                 bool with_files = true) {
    LazerSkinRow r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.creator = std::move(creator);
    if (with_files) r.files.push_back({"skin.ini", skins_test::hash_of('a')});
    return r;
}

// Two names are equal when their keys are, so each case compares keys and does not fix what a key
// looks like.
TEST(SkinNameKey, MatchesNamesAsTheFileSystemWouldKeepThem) {
    struct Case {
        std::string a, b;
        bool same;
    };
    // The cases cover replaced characters, outer spaces, letter case and a suffix. "A:B" meets
    // "A_B" because the colon becomes an underscore. A capital sigma at the end of a word lowers
    // to the final form, so the spelling that ends in the middle form has another key.
    const Case cases[] = {
        {"A:B", "A_B", true},
        {"  Neon  ", "neon", true},
        {"ΟΔΟΣ", "οδος", true},   // final sigma
        {"ΟΔΟΣ", "οδοσ", false},  // not the middle form
        {"a\tb", "a\tb", true},
        {"Neon", "Neon (Ana)", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skin_name_key(c.a) == skin_name_key(c.b), c.same) << c.a << " / " << c.b;
    // Nine characters that Windows forbids in file names each become one underscore, and the ten
    // letters between them stay.
    EXPECT_EQ(sanitize_skin_name(R"(a\b/c:d*e?f"g<h>i|j)"), "a_b_c_d_e_f_g_h_i_j");
}

// The times are chosen so that neither time nor creation order gives the expected order of the
// folders: the current skin leads though it is among the oldest, and the others follow by name
// without regard to ASCII case, A before b.
TEST(ListSkins, FindsFoldersAndArchivesInOrder) {
    fakes::TempFolder t;
    folder_at(t / "Skins/b", 100);
    folder_at(t / "Skins/A", 200);
    folder_at(t / "Skins/Skin-a", 50);
    folder_at(t / "Skins/ΣKIN", 50);
    file_at(t / "Skins/loose.osk", "x", 10);  // a file in Skins is no osu!stable skin
    // The extension counts in any letter case and is cut from the name, so this one is listed as
    // "Skin".
    file_at(t / "Downloads/Skin.OSK", "x", 300);
    // Only the last extension counts, so an unfinished download is passed over. The next three are
    // left out too: a name with nothing before the extension, a folder that ends in .osk, and an
    // archive one level deeper.
    file_at(t / "Downloads/Skin.osk.part", "x", 300);
    file_at(t / "Downloads/.osk", "x", 300);
    fs::create_directories(t / "Downloads/x.osk");
    file_at(t / "Downloads/deeper/in.osk", "x", 300);
    file_at(t / "Downloads/same-time-1.osk", "x", 400);
    file_at(t / "exports/exported.osk", "x", 400);
    SkinFolders f{t / "Skins", t / "exports", t / "Downloads"};

    // The setting differs from the folder "Skin-a" in ASCII case alone and still marks it.
    const auto got = list_skins(f, std::string("skin-A"));
    EXPECT_EQ(names(got),
              (std::vector<std::string>{"stable:Skin-a*", "stable:A", "stable:b", "stable:ΣKIN",
                                        "export:exported", "download:same-time-1",
                                        "download:Skin"}));
    EXPECT_EQ(got[4].path, (t / "exports/exported.osk").string());
    // The kit sets file times in seconds and the list gives milliseconds, so 400 comes back as
    // 400000.
    EXPECT_EQ(got[4].at, 400'000u);
    EXPECT_EQ(got[0].at, 50'000u);

    // A name that differs from the setting in a non-ASCII letter's case is not the one in use.
    EXPECT_EQ(names(list_skins({t / "Skins", {}, {}}, std::string("σkin")))[3], "stable:ΣKIN");
    // Unset folders give an empty list and no error.
    EXPECT_TRUE(list_skins({}, std::nullopt).empty());
}

TEST(MergeSkinList, PlacesOsuLazerSkinsAndHidesTheirExports) {
    // The names are picked against the row "Neon" by "Ana". Its exports may be called "Neon",
    // "neon (Ana)", "Neon (Ana) (2)" or "Neon ()", and all four are hidden. "Neon (blue)" names
    // neither the creator nor a copy number and stays. The download "Neon" stays because hiding
    // applies to exports alone.
    const std::vector<SkinListItem> base = {
        {"S", "/s", "stable", false, 1},
        {"Neon", "/e1", "export", false, 9},
        {"neon (Ana)", "/e2", "export", false, 8},
        {"Neon (Ana) (2)", "/e3", "export", false, 7},
        {"Neon ()", "/e4", "export", false, 6},
        {"Neon (blue)", "/e5", "export", false, 5},
        {"A_B", "/e6", "export", false, 4},
        {"Neon", "/d1", "download", false, 3},
        {"Old", "/e7", "export", false, 2},
    };
    LazerSkinRow neon = row("Neon", "Ana", "n");
    // Trimmed and with its colon replaced, this name has the same key as the export "A_B", which
    // is therefore hidden.
    LazerSkinRow colon = row(" A:B ", "x", "c");
    // This row and the next two share the name "Old", and each has one reason not to be listed:
    // protected, waiting for deletion, or without files. If one of them counted, "export:Old"
    // would vanish from the result.
    LazerSkinRow builtin = row("Old", "team", "p");
    builtin.is_protected = true;
    LazerSkinRow pending = row("Old", "x", "q");
    pending.delete_pending = true;
    LazerSkinRow empty = row("Old", "x", "r", false);
    // The ID "c" puts the mark on the second row. Both listed rows land between the stable skin
    // and the first archive.
    const auto got =
        merge_skin_list(base, {neon, colon, builtin, pending, empty}, std::string("c"), lazer_item);
    EXPECT_EQ(names(got), (std::vector<std::string>{"stable:S", "lazer: A:B *", "lazer:Neon",
                                                    "export:Neon (blue)", "download:Neon",
                                                    "export:Old"}));
    // With no osu!lazer skins listed nothing is hidden.
    EXPECT_EQ(merge_skin_list(base, {builtin}, std::nullopt, lazer_item), base);
}

// The two edges of the insertion point: with no stable skin the row goes to the front, and with
// nothing but stable skins it goes to the end.
TEST(MergeSkinList, LazerSkinsComeBeforeArchivesWhenThereIsNoStableSkin) {
    const std::vector<SkinListItem> downloads = {{"D", "/d", "download", false, 1}};
    EXPECT_EQ(names(merge_skin_list(downloads, {row("L", "x")}, std::nullopt, lazer_item)),
              (std::vector<std::string>{"lazer:L", "download:D"}));
    const std::vector<SkinListItem> stable_only = {{"S", "/s", "stable", false, 1}};
    EXPECT_EQ(names(merge_skin_list(stable_only, {row("L", "x")}, std::nullopt, lazer_item)),
              (std::vector<std::string>{"stable:S", "lazer:L"}));
}

// One set of sources is asked three times, with only the reader or the item maker changed in
// between, so each difference in the list comes from that change.
TEST(SkinListBlocking, AFailingDatabaseListsEverythingElse) {
    fakes::TempFolder t;
    folder_at(t / "Skins/S", 1);
    file_at(t / "lazer/exports/Neon.osk", "x", 5);
    fakes::write_file(t / "lazer/client.realm", "not a database");
    // The ID is 36 capitals, the length lazer_skin_id accepts. It is lowered on reading, which
    // lets it match the row of 36 small letters further down.
    fakes::write_file(t / "lazer/game.ini", "Skin = " + std::string(36, 'A') + "\n");
    SkinListSources s;
    s.folders = {t / "Skins", t / "lazer/exports", {}};
    s.lazer_data_dir = t / "lazer";
    s.lazer_item = lazer_item;
    std::optional<std::string> asked;
    // The failure costs only the osu!lazer rows. The export "Neon" must stay visible then, since
    // no row stands in for it.
    s.read_lazer = [&](const fs::path&) -> framework::Result<LazerSkins> {
        return framework::fail("busy");
    };
    EXPECT_EQ(names(skin_list_blocking(s)),
              (std::vector<std::string>{"stable:S", "export:Neon"}));
    // A readable one: game.ini's ID in capitals marks the lower-case row.
    s.read_lazer = [&](const fs::path&) -> framework::Result<LazerSkins> {
        // Now that a row "Neon" is listed, the export of that name disappears and the row takes
        // its place.
        return std::make_shared<const std::vector<LazerSkinRow>>(
            std::vector<LazerSkinRow>{row("Neon", "Ana", std::string(36, 'a'))});
    };
    EXPECT_EQ(names(skin_list_blocking(s)),
              (std::vector<std::string>{"stable:S", "lazer:Neon*"}));
    // Until the osu! area's maker is wired, osu!lazer is left out and nothing is hidden.
    s.lazer_item = nullptr;
    EXPECT_EQ(names(skin_list_blocking(s)),
              (std::vector<std::string>{"stable:S", "export:Neon"}));
}

TEST(SkinListItemJson, KeysInTheirOrder) {
    // Comparing the dumped text, not a parsed object, also fixes the order of the keys.
    EXPECT_EQ(to_json(SkinListItem{"n", "p", "stable", true, 5}).dump(),
              R"({"name":"n","path":"p","kind":"stable","current":true,"at":5})");
}

TEST(LazerSkinItem, TrimmedNameIdPathAndExactCurrent) {
    LazerSkinRow skin;
    skin.id = "5a3f1c2e-0000-4000-8000-00000000abcd";
    // The name begins with a multi-byte UTF-8 space and ends with a space and a tab, so trimming
    // ASCII blanks alone would not pass.
    skin.name = "\xe2\x80\x83 My Skin \t";
    EXPECT_EQ(lazer_skin_item(skin, std::nullopt),
              (SkinListItem{"My Skin", "lazer:" + skin.id, "lazer", false, 0}));
    EXPECT_TRUE(lazer_skin_item(skin, std::string_view(skin.id)).current);
    // The comparison is exact, so a caller has to pass the ID in lower case, as lazer_skin_id
    // returns it.
    EXPECT_FALSE(
        lazer_skin_item(skin, std::string_view("5A3F1C2E-0000-4000-8000-00000000ABCD")).current);
    EXPECT_FALSE(lazer_skin_item(skin, std::string_view("")).current);
}

TEST(LazerSkinId, TakesTheFirstSkinLineOfThirtySixBytes) {
    // The ID is 36 bytes in capitals, and the first check expects it lowered. The next two are one
    // byte short and one byte long, and both give nothing.
    const std::string id = "2991CFD8-2140-469A-BCB9-2EC23FBCE4AD";
    EXPECT_EQ(lazer_skin_id("Skin = " + id), "2991cfd8-2140-469a-bcb9-2ec23fbce4ad");
    EXPECT_EQ(lazer_skin_id("Skin = " + id.substr(1)), std::nullopt);
    EXPECT_EQ(lazer_skin_id("Skin = " + id + "0"), std::nullopt);
    // The first Skin line decides even when it is empty, so the good ID on the second line is not
    // reached.
    EXPECT_EQ(lazer_skin_id("Skin = \nSkin = " + id), std::nullopt);
    EXPECT_EQ(lazer_skin_id("Skin = My Skin"), std::nullopt);
    EXPECT_EQ(lazer_skin_id("Volume = 1"), std::nullopt);
}

// Every one-byte change of a game.ini either leaves no ID or one of 36 bytes.
TEST(LazerSkinId, AnyChangedByteGivesNoneOrThirtySixBytes) {
    // The seed starts with a UTF-8 byte order mark and uses CRLF, so the changes also hit the
    // mark, the line ends and the key.
    const std::string seed = "\xEF\xBB\xBFVolume = 1\r\nSkin = 2991CFD8-2140-469A-BCB9-2EC23FBCE4AD\r\n";
    const char bytes[] = {'\0', '\n', '\r', '=', ' ', 'a', '\xC3', '\xFF'};
    for (std::size_t at = 0; at < seed.size(); ++at) {
        for (const char b : bytes) {
            // Each trial starts from a fresh copy, so exactly one byte differs from the seed.
            std::string text = seed;
            text[at] = b;
            if (const auto id = lazer_skin_id(text)) {
                EXPECT_EQ(id->size(), 36u) << at;
            }
            // Erasing the byte just replaced gives the seed with that byte missing, which tests a
            // shorter text as well. Inside the ID this leaves 35 bytes.
            text.erase(at, 1);
            if (const auto id = lazer_skin_id(text)) {
                EXPECT_EQ(id->size(), 36u) << at;
            }
        }
    }
}

}  // namespace
