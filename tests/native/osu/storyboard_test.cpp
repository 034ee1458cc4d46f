// A set folder's storyboard: the .osb that wins, the pictures listed (case, depth, count,
// order), and the checks on a picture path a page sends.
#include "osu/maps/storyboard.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "fakes/native/osu_folders.h"
#include "osu/localmap/local_map.h"

namespace {

using namespace osu;
using fakes::TempFolder;
using fakes::write_file;

std::string first_listed(const fs::path& dir, std::string_view ext) {
    DIR* d = ::opendir(dir.c_str());
    std::string out;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.ends_with(ext)) {
            out = n;
            break;
        }
    }
    ::closedir(d);
    return out;
}

TEST(Storyboard, ListsPicturesLowerCasedWithSlashesInByteOrder) {
    TempFolder t;
    const auto set = t / "1 Set";
    write_file(set / "SB" / "Fire.PNG", "fire");
    write_file(set / "SB" / "a.png", "a");
    write_file(set / "bg.jpg", "bg");
    write_file(set / "cover.JPEG", "c");
    write_file(set / "song.mp3", "x");
    write_file(set / "gif.gif", "x");
    write_file(set / ".png", "no extension");
    write_file(set / "a" / "b" / "c" / "d" / "four.png", "4");
    write_file(set / "a" / "b" / "c" / "d" / "e" / "five.png", "5");
    write_file(set / "SB" / "deep.osb", "ignored");
    const auto got = collect_storyboard_files(set);
    EXPECT_EQ(got.osb, std::nullopt);
    EXPECT_EQ(got.files, (std::vector<std::string>{"a/b/c/d/four.png", "bg.jpg", "cover.jpeg",
                                                   "sb/a.png", "sb/fire.png"}));
    EXPECT_EQ(storyboard_files_json(got).dump().substr(0, 19), R"({"osb":null,"files")");

    // The entry as listed reaches the file as osu! named it.
    const auto file = map_picture_file(set, "sb/fire.png");
    ASSERT_TRUE(std::holds_alternative<fs::path>(file));
    EXPECT_EQ(fakes::read_all(std::get<fs::path>(file)), "fire");
}

TEST(Storyboard, SortsByBytesCapitalsFirst) {
    std::vector<std::string> texts{"bg.jpg", "SB/a.png", "SB/B.png", "SB/a.pn"};
    sort_by_bytes(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"SB/B.png", "SB/a.pn", "SB/a.png", "bg.jpg"}));
}

TEST(Storyboard, TheFirstReadableOsbOfTheSetFolderWins) {
    TempFolder t;
    const auto set = t / "2 Set";
    write_file(set / "one.osb", "[Events]\none");
    write_file(set / "two.OSB", "[Events]\ntwo");
    const std::string first = first_listed(set, "osb") == "one.osb" ? "[Events]\none" : "[Events]\ntwo";
    EXPECT_EQ(collect_storyboard_files(set).osb, first);
    // One that is not UTF-8 does not read; the next one does.
    write_file(set / "one.osb", "\xff\xfe");
    write_file(set / "two.OSB", "\xff\xfe");
    write_file(set / "three.osb", "[Events]\nthree");
    EXPECT_EQ(collect_storyboard_files(set).osb, "[Events]\nthree");
}

TEST(Storyboard, StopsAt5000PicturesAndFollowsLinks) {
    TempFolder t;
    const auto set = t / "3 Set";
    for (int i = 0; i < 5003; ++i) write_file(set / ("p" + std::to_string(i) + ".png"), "");
    EXPECT_EQ(collect_storyboard_files(set).files.size(), 5000u);

    const auto set2 = t / "4 Set";
    write_file(t / "outside" / "secret.png", "secret");
    write_file(set2 / "in.png", "in");
    fs::create_directory_symlink(t / "outside", set2 / "linked");
    // A link to a folder of pictures named like a picture is a folder; a link to nothing is
    // passed over; a link to a picture is a picture.
    fs::create_directory_symlink(t / "outside", set2 / "folder.png");
    fs::create_symlink(t / "nowhere.png", set2 / "dangling.png");
    fs::create_symlink(set2 / "in.png", set2 / "alias.jpg");
    const auto got = collect_storyboard_files(set2);
    EXPECT_EQ(got.files, (std::vector<std::string>{"alias.jpg", "folder.png/secret.png", "in.png",
                                                   "linked/secret.png"}));
    // Listed, but the picture lies outside the set: refused.
    EXPECT_EQ(std::get<std::string>(map_picture_file(set2, "linked/secret.png")),
              NOT_A_PICTURE_TEXT);
}

TEST(MapPictureFile, RefusesPathsThatCouldLeaveTheSetOrAreNotPictures) {
    TempFolder t;
    const auto set = t / "5 Set";
    write_file(set / "Pic.JPEG", "jpeg");
    write_file(t / "5 Set-other" / "x.png", "x");
    const std::string refusals[] = {
        "", "../5 Set/Pic.JPEG", "C:/x.png", "/etc/x.png", "\\x.png", "Pic.gif", "pic",
        "a..b.png"};
    for (const auto& p : refusals)
        EXPECT_EQ(std::get<std::string>(map_picture_file(set, p)), NOT_A_PICTURE_TEXT) << p;
    EXPECT_TRUE(std::holds_alternative<fs::path>(map_picture_file(set, "pic.jpeg")));
    EXPECT_EQ(std::get<std::string>(map_picture_file(set, "none.png")),
              "No such file or directory (os error 2)");
    EXPECT_EQ(std::get<std::string>(map_picture_file(t / "missing", "a.png")),
              "No such file or directory (os error 2)");
    // A link to a folder beside the set whose name starts the same is still outside.
    fs::create_directory_symlink(t / "5 Set-other", set / "o");
    EXPECT_EQ(std::get<std::string>(map_picture_file(set, "o/x.png")), NOT_A_PICTURE_TEXT);
}

TEST(MapPictureFile, ServesUpTo40MiB) {
    TempFolder t;
    const auto set = t / "6 Set";
    fakes::sparse_file(set / "big.png", MAP_PICTURE_MAX_BYTES);
    fakes::sparse_file(set / "bigger.png", MAP_PICTURE_MAX_BYTES + 1);
    const auto ok = read_capped_file(std::get<fs::path>(map_picture_file(set, "big.png")),
                                     MAP_PICTURE_MAX_BYTES);
    ASSERT_TRUE(ok.bytes);
    EXPECT_EQ(ok.bytes->size(), MAP_PICTURE_MAX_BYTES);
    EXPECT_EQ(read_capped_file(std::get<fs::path>(map_picture_file(set, "bigger.png")),
                               MAP_PICTURE_MAX_BYTES)
                  .failure,
              "too big");
}

}  // namespace
