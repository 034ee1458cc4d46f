// The skin rows in a build without the osu! area and the online link: their slots keep the
// shell's fallbacks, so osu!'s folders are unknown however they lie on disk, and an upload
// answers the text of a part not built.
#include <gtest/gtest.h>

#include "native/shell/calls.h"
#include "native/shell/row_calls.h"
#include "native/shell/fake_host.h"
#include "shell/dispatcher.h"
#include "shell/joins.h"
#include "skin_test_kit.h"
#include "skins/install.h"
#include "skins/stored_zip.h"

namespace {

using namespace shell;
using namespace shell::testing;
using skins_test::file_at;
using skins_test::folder_at;

class SkinsAlone : public ::testing::Test {
  protected:
    SkinsAlone()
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

TEST_F(SkinsAlone, OnlyDownloadsAreListedAndNoSkinIsInUse) {
    const auto list = text_json(*call(json_call("skin_list", json::object())));
    ASSERT_EQ(list.size(), 1u) << list;
    EXPECT_EQ(list[0]["kind"], "download");
    const auto now = call(json_call("skin_now", json{{"client", nullptr}, {"folder", nullptr}}));
    EXPECT_EQ(value_of(*now), nullptr) << failure(*now);
}

TEST_F(SkinsAlone, OsuStablesSkinIsNotOneOfThisPcs) {
    const auto stable_skin = (t / "local/osu!/Skins/Mine").string();
    const auto packed = call(json_call("skin_pack", json{{"path", stable_skin}}));
    EXPECT_EQ(failure(*packed), "That is not one of the skins on this PC.");
}

TEST_F(SkinsAlone, UploadAnswersThatTheOnlineLinkIsNotBuilt) {
    const std::string osk = skins::write_stored_zip({{"skin.ini", "[General]"}});
    auto upload = call(raw_call("upload_skin", framework::Bytes(osk.begin(), osk.end())));
    EXPECT_EQ(failure(*upload), "upload_skin: this part of Mireloquin is not built yet (online link)");
}

}  // namespace
