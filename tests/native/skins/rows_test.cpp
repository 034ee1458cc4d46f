// The skin rows as the program joins them: each reaches its work through the dispatcher with
// osu!'s folders found from the environment, and answers in the shape the pages read.
#include <gtest/gtest.h>

#include "native/shell/calls.h"
#include "native/shell/row_calls.h"
#include "native/shell/fake_host.h"
#include "shell/dispatcher.h"
#include "shell/joins.h"
#include "skin_test_kit.h"
#include "online/install.h"
#include "osu/install.h"
#include "skins/install.h"
#include "skins/stored_zip.h"

namespace {

using namespace shell;
using namespace shell::testing;
namespace fs = std::filesystem;
using skins_test::file_at;
using skins_test::folder_at;

class SkinRows : public ::testing::Test {
  protected:
    SkinRows()
        : env({{"LOCALAPPDATA", (t / "local").string()},
               {"APPDATA", (t / "roaming").string()},
               {"USERPROFILE", (t / "home").string()},
               {"XDG_CACHE_HOME", (t / "cache").string()}}) {
        fakes::StableFolder stable(t / "local/osu!");
        fakes::write_file(t / "local/osu!/osu!.player.cfg", "Skin = Mine\n");
        file_at(t / "local/osu!/Skins/Mine/skin.ini", "[General]", 100);
        folder_at(t / "local/osu!/Skins/Mine", 100);
        file_at(t / "home/Downloads/Got.osk", skins::write_stored_zip({{"skin.ini", "x"}}), 200);
        host.add_window("hub");
        host.data = t / "data";
        Joins joins(all_commands(), slots);
        joins.join("osu", osu::install);
        joins.join("online", online::install);
        joins.join("skins", skins::install);
        rows = joins.take_rows();
    }
    std::shared_ptr<Answer> call(framework::CommandCall c) { return call_rows(host, sh, rows, std::move(c)); }
    static json text_json(const Answer& a) { return answer_json(a); }
    fakes::TempFolder t;
    fakes::EnvScope env;
    Neighbours slots;
    FakeHost host;
    std::shared_ptr<SharedState> sh = std::make_shared<SharedState>();
    std::vector<CommandRow> rows;
};

TEST_F(SkinRows, ListPackAndNowFindOsuStableAndDownloads) {
    const auto list = text_json(*call(json_call("skin_list", json::object())));
    ASSERT_TRUE(list.is_array()) << list;
    ASSERT_EQ(list.size(), 2u) << list;
    EXPECT_EQ(list[0]["name"], "Mine");
    EXPECT_EQ(list[0]["current"], true);
    EXPECT_EQ(list[1]["kind"], "download");

    const auto packed = call(json_call("skin_pack", json{{"path", list[0]["path"]}}));
    const auto* bytes = std::get_if<framework::Bytes>(&packed->reply);
    ASSERT_TRUE(bytes) << failure(*packed);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), skins::write_stored_zip({{"skin.ini", "[General]"}}));

    const auto now = text_json(*call(json_call("skin_now", json{{"client", nullptr}, {"folder", nullptr}})));
    EXPECT_EQ(now["id"], "stable:Mine:100") << now;
}

TEST_F(SkinRows, InstallChecksTheBodyThenUnpacksIntoOsuStable) {
    auto bad = call(raw_call("install_skin", {1, 2, 3}));
    EXPECT_EQ(failure(*bad), "not a skin (.osk)");
    const std::string osk = skins::write_stored_zip({{"skin.ini", "[General]"}, {"a.png", "p"}});
    auto c = raw_call("install_skin", framework::Bytes(osk.begin(), osk.end()));
    c.headers = {{"x-name", "New%20One"}};
    auto ok = call(std::move(c));
    EXPECT_EQ(value_of(*ok), (json{{"stable", true}, {"lazer", "none"}})) << failure(*ok);
    EXPECT_TRUE(fs::exists(t / "local/osu!/Skins/New One/a.png"));
    EXPECT_TRUE(fs::exists(t / "cache/com.quorvel.mireloquin/mireloquin-skins/New One.osk"));

    auto upload = call(raw_call("upload_skin", framework::Bytes(osk.begin(), osk.end())));
    EXPECT_EQ(failure(*upload), "not signed in");
}

}  // namespace
