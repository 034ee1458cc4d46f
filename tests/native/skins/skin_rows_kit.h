// The skin rows joined with the areas a test names, on a fake host, over folders laid out in a
// temporary folder: an osu!stable installation whose player wears the skin "Mine" (its folder and
// skin.ini 100 s old) and a skin in Downloads (200 s old).
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "native/shell/calls.h"
#include "native/shell/fake_host.h"
#include "native/shell/row_calls.h"
#include "shell/joins.h"
#include "skin_test_kit.h"
#include "skins/stored_zip.h"

namespace skins_test {

class SkinRowsOn : public ::testing::Test {
  protected:
    // join_areas joins the areas of the build under test, the skins among them.
    explicit SkinRowsOn(const std::function<void(shell::Joins&)>& join_areas)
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
        shell::Joins joins(shell::all_commands(), slots);
        join_areas(joins);
        rows = joins.take_rows();
    }
    std::shared_ptr<shell::testing::Answer> call(framework::CommandCall c) {
        return shell::testing::call_rows(host, sh, rows, std::move(c));
    }
    static nlohmann::json text_json(const shell::testing::Answer& a) { return shell::testing::answer_json(a); }

    fakes::TempFolder t;
    fakes::EnvScope env;
    shell::Neighbours slots;
    shell::testing::FakeHost host;
    std::shared_ptr<shell::SharedState> sh = std::make_shared<shell::SharedState>();
    std::vector<shell::CommandRow> rows;
};

}  // namespace skins_test
