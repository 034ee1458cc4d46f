// The replay rows in a build without the osu! area and the online link: their slots keep the
// shell's fallbacks, so no client folder is known however osu! lies on disk (only the folders a
// page names are read), and an upload answers the text of a part not built.
#include <gtest/gtest.h>

#include "fakes/native/osu_folders.h"
#include "native/shell/calls.h"
#include "native/shell/row_calls.h"
#include "native/shell/fake_host.h"
#include "replay/install.h"
#include "shell/dispatcher.h"
#include "shell/joins.h"

namespace {

using namespace shell;
using namespace shell::testing;

class ReplayAlone : public ::testing::Test {
  protected:
    ReplayAlone()
        : env({{"LOCALAPPDATA", (t / "local").string()},
               {"APPDATA", (t / "roaming").string()},
               {"USERPROFILE", (t / "home").string()}}) {
        fakes::StableFolder stable(t / "local/osu!");
        fakes::write_file(t / "local/osu!/Replays/a.osr", "osr");
        fakes::write_file(t / "local/osu!/Data/r/b.osr", "osr");
        fakes::write_file(t / "mine/c.osr", "osr");
        host.data = t / "data";
        Joins joins(all_commands(), slots);
        joins.join("replay", replay::install);
        rows = joins.take_rows();
    }
    std::shared_ptr<Answer> call(std::string name, json payload) {
        return call_rows(host, std::make_shared<SharedState>(), rows, json_call(std::move(name), std::move(payload)));
    }
    static json text_json(const Answer& a) { return answer_json(a); }
    fakes::TempFolder t;
    fakes::EnvScope env;
    Neighbours slots;
    FakeHost host;
    std::vector<CommandRow> rows;
};

TEST_F(ReplayAlone, NoClientFolderIsRead) {
    EXPECT_EQ(text_json(*call("find_new_replays", json{{"sinceMs", 0}})), json::array());
    const auto folders =
        text_json(*call("replay_folders", json{{"extra", {(t / "mine").string()}}}));
    ASSERT_EQ(folders.size(), 1u) << folders;
    EXPECT_EQ(folders[0]["key"], "x0");
    EXPECT_EQ(folders[0]["files"][0]["name"], "c.osr");
    EXPECT_EQ(text_json(*call("recent_replays", json{{"limit", 10}})), json::array());
}

TEST_F(ReplayAlone, UploadChecksTheFileThenAnswersThatTheOnlineLinkIsNotBuilt) {
    const auto upload = [&](const std::string& path) {
        return failure(*call("upload_replay_file",
                             json{{"path", path}, {"onlyRooms", false}, {"token", "t"}}));
    };
    EXPECT_EQ(upload((t / "mine/c.osr").string()), "not a replay in osu!'s Data/r folder");
    EXPECT_EQ(upload((t / "local/osu!/Data/r/b.osr").string()),
              "upload_replay_file: this part of Mireloquin is not built yet (online link)");
}

}  // namespace
