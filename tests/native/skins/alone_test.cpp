// The skin rows in a build without the osu! area and the online link: their slots keep the
// shell's fallbacks, so osu!'s folders are unknown however they lie on disk, and an upload
// answers the text of a part not built.
#include <gtest/gtest.h>

#include "skin_rows_kit.h"
#include "skins/install.h"

namespace {

using namespace shell;
using namespace shell::testing;
using skins_test::file_at;
using skins_test::folder_at;

class SkinsAlone : public skins_test::SkinRowsOn {
  protected:
    SkinsAlone()
        : SkinRowsOn([](Joins& j) {
            j.join("skins", skins::install);
          }) {}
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
