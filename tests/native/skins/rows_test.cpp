// The skin rows as the program joins them: each reaches its work through the dispatcher with
// osu!'s folders found from the environment, and answers in the shape the pages read.
#include <gtest/gtest.h>

#include "skin_rows_kit.h"
#include "online/install.h"
#include "osu/install.h"
#include "skins/install.h"

namespace {

using namespace shell;
using namespace shell::testing;
namespace fs = std::filesystem;
using skins_test::file_at;
using skins_test::folder_at;

// Sends the skin commands through the dispatcher with the osu!, online and skins areas joined
// together. The constructor gives the base fixture the function that joins them; the tests then
// make calls by command name and check replies that come as JSON text, a value or raw bytes. With
// osu!'s area present, its folders are found and a skin is in use.
class SkinRows : public skins_test::SkinRowsOn {
  protected:
    SkinRows()
        : SkinRowsOn([](Joins& j) {
            j.join("osu", osu::install);
            j.join("online", online::install);
            j.join("skins", skins::install);
          }) {}
};

TEST_F(SkinRows, ListPackAndNowFindOsuStableAndDownloads) {
    const auto list = text_json(*call(json_call("skin_list", json::object())));
    ASSERT_TRUE(list.is_array()) << list;
    ASSERT_EQ(list.size(), 2u) << list;
    EXPECT_EQ(list[0]["name"], "Mine");
    EXPECT_EQ(list[0]["current"], true);
    EXPECT_EQ(list[1]["kind"], "download");

    // The path is taken from the list's own answer, so both rows must agree on which skins belong
    // to this PC.
    const auto packed = call(json_call("skin_pack", json{{"path", list[0]["path"]}}));
    const auto* bytes = std::get_if<framework::Bytes>(&packed->reply);
    ASSERT_TRUE(bytes) << failure(*packed);
    // The reply is compared byte for byte with a stored archive of the skin's one file.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), skins::write_stored_zip({{"skin.ini", "[General]"}}));

    const auto now = text_json(*call(json_call("skin_now", json{{"client", nullptr}, {"folder", nullptr}})));
    EXPECT_EQ(now["id"], "stable:Mine:100") << now;
}

TEST_F(SkinRows, InstallChecksTheBodyThenUnpacksIntoOsuStable) {
    auto bad = call(raw_call("install_skin", {1, 2, 3}));
    EXPECT_EQ(failure(*bad), "not a skin (.osk)");
    const std::string osk = skins::write_stored_zip({{"skin.ini", "[General]"}, {"a.png", "p"}});
    auto c = raw_call("install_skin", framework::Bytes(osk.begin(), osk.end()));
    // The name travels percent-encoded: %20 becomes the space in "New One", for the unpacked
    // folder and the kept copy alike.
    c.headers = {{"x-name", "New%20One"}};
    auto ok = call(std::move(c));
    EXPECT_EQ(value_of(*ok), (json{{"stable", true}, {"lazer", "none"}})) << failure(*ok);
    EXPECT_TRUE(fs::exists(t / "local/osu!/Skins/New One/a.png"));
    EXPECT_TRUE(fs::exists(t / "cache/com.quorvel.mireloquin/mireloquin-skins/New One.osk"));

    auto upload = call(raw_call("upload_skin", framework::Bytes(osk.begin(), osk.end())));
    // The online area answers here, and it stops the upload because nobody is signed in.
    EXPECT_EQ(failure(*upload), "not signed in");
}

}  // namespace
