// Packing one skin of the list: what a folder gives, what osu!lazer's file store gives, an .osk
// as it is, and every refusal text.
#include "skins/skin_pack.h"

#include <gtest/gtest.h>

#include "skin_test_kit.h"
#include "skins/skin_files.h"
#include "skins/stored_zip.h"

namespace {

using namespace skins;
using skins_test::file_at;

// The names of a stored archive, in order, read with bsdtar.
std::vector<std::string> zip_names(const std::string& bytes) {
    // The archive goes through a real file because an outside program lists it, one name to a
    // line. That checks the format with a reader other than our own.
    fakes::TempFolder t;
    fakes::write_file(t / "a.zip", bytes);
    const auto run = skins_test::bsdtar({"-tf", (t / "a.zip").string()});
    std::vector<std::string> out;
    std::string line;
    for (char c : run.out) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Sorting is by byte, so capitals come first: "HIT300.PNG" stands before "skin.ini". The order
    // inside the archive is therefore not tested through this helper.
    std::sort(out.begin(), out.end());
    return out;
}

// The rows live in one shared vector that every call returns, whatever path it is given.
LazerSkinReader reader_of(std::vector<LazerSkinRow> rows) {
    auto shared = std::make_shared<const std::vector<LazerSkinRow>>(std::move(rows));
    return [shared](const fs::path&) -> framework::Result<LazerSkins> { return shared; };
}

// Whatever does not belong is left out without an error, and the rest is still packed.
TEST(PackStableSkin, TakesTheSkinFilesOfTheFolderAndItsSubFolders) {
    fakes::TempFolder t;
    const fs::path skin = t / "Skins/Mine";
    file_at(skin / "skin.ini", "[General]", 1);
    // The extension counts in any letter case, and the name keeps its capitals in the archive. For
    // the .bak file next to it only the last extension counts.
    file_at(skin / "HIT300.PNG", "png", 1);
    file_at(skin / "skin.ini.bak", "old", 1);
    file_at(skin / "notes.txt", "text", 1);
    // At 9 MiB the picture is past the limit for a single file. It is dropped on its own and does
    // not make the whole skin too big.
    fakes::write_file(skin / "big.png", std::string(9 * 1024 * 1024, 'x'));
    file_at(skin / "sub/cursor.png", "c", 1);
    // Sub folders are taken one level deep, so this file, two levels down, is not packed.
    file_at(skin / "sub/deeper/far.png", "f", 1);
    // The link has a good extension and points at a good file, but links are not followed into the
    // archive.
    fs::create_symlink(skin / "skin.ini", skin / "linked.ini");
    const SkinFolders folders{t / "Skins", {}, {}};

    auto packed = pack_stable_skin(skin, folders);
    ASSERT_TRUE(packed) << packed.error();
    EXPECT_EQ(zip_names(packed.value()),
              (std::vector<std::string>{"HIT300.PNG", "skin.ini", "sub/cursor.png"}));

    // The same folder through another spelling is still one of the skins.
    fs::create_directories(t / "Skins/x");
    EXPECT_TRUE(pack_stable_skin(t / "Skins/x/../Mine", folders));
    // Paths are compared after links are resolved, so the skin is accepted through a link to the
    // Skins folder as well.
    fs::create_symlink(t / "Skins", t / "SkinsLink");
    EXPECT_TRUE(pack_stable_skin(t / "SkinsLink/Mine", folders));
}

TEST(PackStableSkin, RefusesWithTheTextsForThePlayer) {
    fakes::TempFolder t;
    file_at(t / "Skins/Docs/readme.txt", "x", 1);
    file_at(t / "Skins/Mine/sub/a.png", "x", 1);
    file_at(t / "Downloads/skin.zip", "PK", 1);
    // A sparse file has the size without filling the disk. It is one byte past the limit, the
    // smallest size that is refused.
    fakes::sparse_file(t / "Downloads/huge.osk", SKIN_TOTAL_MAX + 1);
    const SkinFolders folders{t / "Skins", {}, t / "Downloads"};
    struct Case {
        fs::path path;
        std::string failure;
    };
    // A skin must lie directly in a known folder: "Mine/sub" is too deep, and the folder above
    // Skins is too high. "Docs" passes that check and fails later, because its one file is a text.
    const Case cases[] = {
        {t / "Skins/Gone", "That skin is not there any more."},
        {t / "Skins/Mine/sub", "That is not one of the skins on this PC."},
        {t.path(), "That is not one of the skins on this PC."},
        {t / "Downloads/skin.zip", "That is not a skin (.osk)."},
        {t / "Downloads/huge.osk", "This skin is too big."},
        {t / "Skins/Docs", "There is nothing of a skin in that folder."},
    };
    for (const auto& c : cases) {
        auto got = pack_stable_skin(c.path, folders);
        ASSERT_FALSE(got) << c.path;
        EXPECT_EQ(got.error(), c.failure) << c.path;
    }
    // The folder exists and holds a picture, but with no Skins folder set there is nothing it
    // could belong to.
    EXPECT_FALSE(pack_stable_skin(t / "Skins/Mine", {}));
}

TEST(PackStableSkin, AnArchiveIsReturnedAsItIs) {
    fakes::TempFolder t;
    const std::string bytes = fakes::read_all(MIRELOQUIN_FIXTURES "/skins/ogg-skin.osk");
    fakes::write_file(t / "Downloads/Skin.OSK", bytes);
    // Neither an osu!lazer folder nor a reader is set, so an .osk path has to work without them.
    // The bytes must come back equal, which rules out unpacking and packing again.
    auto got = skin_pack_blocking((t / "Downloads/Skin.OSK").string(),
                                  {{{}, {}, t / "Downloads"}, {}, {}});
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got.value(), bytes);
}

TEST(PackLazerSkin, GathersTheFilesFromTheStore) {
    fakes::TempFolder t;
    const fs::path data = t / "lazer";
    // The store names files by hash alone. The name in the archive and its extension come from the
    // row, so each hash here is tied to a name only in the list below.
    const std::string ini = skins_test::hash_of('1'), pic = skins_test::hash_of('2'),
                      big = skins_test::hash_of('3'), txt = skins_test::hash_of('4');
    fakes::write_file(skins_test::store_path(data, ini), "[General]");
    fakes::write_file(skins_test::store_path(data, pic), "png");
    fakes::write_file(skins_test::store_path(data, big), std::string(9 * 1024 * 1024, 'x'));
    fakes::write_file(skins_test::store_path(data, txt), "txt");
    LazerSkinRow skin;
    skin.id = "skin";
    // Two of the six entries are packed, and the backslash in the second becomes a slash. The
    // others are skipped one by one: too big, not a skin file, a hash that is too short, and a
    // hash with no file in the store.
    skin.files = {{"skin.ini", ini}, {"sub\\hit300.png", pic}, {"big.png", big},
                  {"notes.txt", txt}, {"short.png", "abc"}, {"missing.png", skins_test::hash_of('5')}};
    LazerSkinRow pending = skin;
    pending.id = "pending";
    pending.delete_pending = true;
    auto got = pack_lazer_skin(data, "skin", reader_of({skin, pending}));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(zip_names(got.value()), (std::vector<std::string>{"skin.ini", "sub/hit300.png"}));
    // Comparing bytes also fixes the order of the entries and their contents, which the sorted
    // names cannot show.
    EXPECT_EQ(got.value(), write_stored_zip({{"skin.ini", "[General]"}, {"sub/hit300.png", "png"}}));
    // A skin waiting for deletion can still be packed as long as its files are there, although
    // merge_skin_list no longer lists it.
    EXPECT_TRUE(pack_lazer_skin(data, "pending", reader_of({skin, pending})));
}

TEST(PackLazerSkin, RefusesWithTheTextsForThePlayer) {
    fakes::TempFolder t;
    LazerSkinRow builtin;
    builtin.id = "builtin";
    builtin.is_protected = true;
    LazerSkinRow busy;
    busy.id = "busy";
    // A row that reports a missing file is refused as busy, with a text that asks the player to
    // try again. It is not packed in part.
    busy.missing = 1;
    LazerSkinRow bare;
    bare.id = "bare";
    bare.files = {{"notes.txt", skins_test::hash_of('1')}};
    const auto rows = reader_of({builtin, busy, bare});
    struct Case {
        std::string path;
        std::optional<fs::path> data;
        std::string failure;
    };
    // The first case has no data folder and fails before any row is looked at. IDs are matched
    // exactly, so "BUILTIN" is not found, while "builtin" is found and refused as protected.
    const Case cases[] = {
        {"lazer:busy", std::nullopt, "osu!lazer is not on this PC."},
        {"lazer:", t.path(), "That skin is not in osu!lazer any more."},
        {"lazer:BUILTIN", t.path(), "That skin is not in osu!lazer any more."},
        {"lazer:builtin", t.path(), "That is one of osu!lazer's own skins."},
        {"lazer:busy", t.path(), "osu!lazer is busy with that skin: in a moment."},
        {"lazer:bare", t.path(), "There is nothing of a skin in it."},
        // Another letter case is a path, not an osu!lazer skin.
        {"Lazer:busy", t.path(), "That skin is not there any more."},
    };
    for (const auto& c : cases) {
        auto got = skin_pack_blocking(c.path, {{}, c.data, rows});
        ASSERT_FALSE(got) << c.path;
        EXPECT_EQ(got.error(), c.failure) << c.path;
    }
    // The reader's own text must reach the player, not one of the texts above.
    auto failing = [](const fs::path&) -> framework::Result<LazerSkins> {
        return framework::fail("osu!lazer's skins could not be read");
    };
    EXPECT_EQ(skin_pack_blocking("lazer:x", {{}, t.path(), failing}).error(),
              "osu!lazer's skins could not be read");
}

TEST(PackSkin, MoreEntriesThanTheArchiveCanCountAreRefused) {
    fakes::TempFolder t;
    const fs::path data = t / "lazer";
    const std::string h = skins_test::hash_of('7');
    // All entries share this one empty file, so the total size stays at zero and only their number
    // can cause the refusal.
    fakes::write_file(skins_test::store_path(data, h), "");
    LazerSkinRow skin;
    skin.id = "many";
    // A plain zip counts its entries in 16 bits, at most 65535. The loop makes one more than that.
    for (int i = 0; i < 65536; ++i) skin.files.push_back({"f" + std::to_string(i) + ".png", h});
    auto got = pack_lazer_skin(data, "many", reader_of({skin}));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "This skin is too big.");
}


TEST(SkinFileReads, ALinkOrAFilePastItsBoundIsNotRead) {
    fakes::TempFolder t;
    fakes::write_file(t / "outside.png", "secret");
    // The target holds six bytes, far below the bound, so the refusal further down can only come
    // from the link itself.
    fs::create_symlink(t / "outside.png", t / "link.png");
    fakes::write_file(t / "big.png", std::string(1001, 'b'));
    fakes::write_file(t / "fits.png", std::string(1000, 'f'));
    // The bound is inclusive: 1000 bytes are read in full, and 1001 are refused outright, not cut
    // short.
    EXPECT_EQ(read_bytes(t / "fits.png", 1000).value(), std::string(1000, 'f'));
    EXPECT_FALSE(read_bytes(t / "big.png", 1000));
    EXPECT_FALSE(read_bytes(t / "link.png", 1000));
    // A failed append must leave the text as it was, or a skipped file could leave part of itself
    // in the output. The last check shows that success adds to the text and does not replace it.
    std::string out = "kept";
    EXPECT_FALSE(append_file(t / "big.png", out, 1000));
    EXPECT_FALSE(append_file(t / "link.png", out, 1000));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(append_file(t / "fits.png", out, 1000));
    EXPECT_EQ(out, "kept" + std::string(1000, 'f'));
}

}  // namespace
