// The areas of this build joined as the program joins them: each fills its own rows, the rows of
// areas not built answer the not-built text, and the joined rows reach their areas' work.
#include "areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "calls.h"
#include "fake_host.h"
#include "shell/dispatcher.h"
#include "shell/helpers.h"

using namespace shell;
using namespace shell::testing;

namespace {

bool built(std::string_view area) {
    const auto& names = areas::joined();
    return std::find(names.begin(), names.end(), area) != names.end();
}

class AreasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_process_flags();
        host.add_window("hub");
    }
    // A neighbour set of the test's own, so the areas' slots stay out of the program's.
    std::vector<CommandRow> joined_rows() {
        Joins joins(all_commands(), slots);
        areas::join(joins);
        return joins.take_rows();
    }
    std::shared_ptr<Answer> call(Dispatcher& d, framework::CommandCall c) {
        auto a = std::make_shared<Answer>();
        d.dispatch(std::move(c), recorder(a));
        host.run_all();
        return a;
    }
    Neighbours slots;
    FakeHost host;
    std::shared_ptr<SharedState> sh = std::make_shared<SharedState>();
};

// Which area fills a row: its own when it is built, else nobody (the shell's own rows always).
TEST_F(AreasTest, EachBuiltAreaFillsItsRowsAndNoOther) {
    Joins joins(all_commands(), slots);
    ASSERT_NO_THROW(areas::join(joins));
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"hub_mode", "shell"},         {"open_app_window", "shell"},
        {"toggle_widget", "overlay"},  {"close_hub", "overlay"},
        {"set_edit_mode", "overlay"},  {"set_backdrop", "overlay"},
        {"backend_request", "online"}, {"update_check", "online"},
        {"update_install", "online"},  {"upload_replay_bytes", "online"},
        {"upload_skin", "online"},     {"replay_pp", "replay"},
        {"cursor_start", "cursor"},    {"cursor_stop", "cursor"},
        {"tosu_info", "tosu"},         {"tosu_set_path", "tosu"},
        {"tosu_set_admin", "tosu"},    {"tosu_set_close_with_app", "tosu"},
        {"tosu_default_path", "tosu"}, {"tosu_install", "tosu"},
        {"tosu_start", "tosu"},          {"tosu_fix", "tosu"},
        {"tosu_overlay_status", "tosu"}, {"tosu_overlay_install", "tosu"},
        {"tosu_overlay_remove", "tosu"},
        {"launcher_info", "osu"},      {"launch_osu", "osu"},
        {"lazer_scaling", "osu"},      {"song_cache_info", "osu"},
        {"song_cache_clear", "osu"},   {"local_map", "osu"},
        {"local_map_bg", "osu"},       {"get_map", "osu"},
        {"play_map", "osu"},           {"open_osu_map", "osu"},
        {"stream_info", "online"},     {"stream_push", "online"},
        {"stream_set_token", "online"}, {"stream_set_enabled", "online"},
        {"deck_push", "online"},       {"deck_where", "online"},
    };
    for (const auto& [command, area] : cases) {
        const auto filler = joins.filled_by(command);
        if (area == "shell" || built(area)) {
            EXPECT_EQ(filler, std::optional<std::string>(std::string(area))) << command;
        } else {
            EXPECT_EQ(filler, std::nullopt) << command;
        }
    }
    for (const auto& name : {"osu_collections", "saved_recs", "install_skin"})
        EXPECT_EQ(joins.filled_by(name), std::nullopt) << name;
}

TEST_F(AreasTest, CommandsOfOtherPartsAnswerTheNotBuiltText) {
    Dispatcher d(host, sh, joined_rows());
    const std::map<std::string, std::string> cases = {
        {"osu_collections",
         "osu_collections: this part of Mireloquin is not built yet (osu! installations)"},
        {"saved_recs", "saved_recs: this part of Mireloquin is not built yet (replays and videos)"},
        {"saved_videos",
         "saved_videos: this part of Mireloquin is not built yet (replays and videos)"},
        {"toggle_widget",
         "toggle_widget: this part of Mireloquin is not built yet (overlay windows)"},
        {"tosu_info", "tosu_info: this part of Mireloquin is not built yet (tosu integration)"},
        {"backend_request",
         "backend_request: this part of Mireloquin is not built yet (online link)"},
        {"install_skin", "install_skin: this part of Mireloquin is not built yet (skins)"},
        {"cursor_start", "cursor_start: this part of Mireloquin is not built yet (cursor capture)"},
    };
    for (const auto& r : d.rows()) {
        // A subsystem that is part of this build has put its operation in the row; its own tests
        // run it (here it could reach the network).
        if (r.owner != Area::shell && r.op) continue;
        json good = json::object();
        for (const auto& a : r.args)
            if (is_json_arg(a)) good[std::string(a.key)] = good_value(a.kind);
        auto a = call(d, json_call(std::string(r.name), good));
        // Restart never answers; the folder picker answers when its dialog closes.
        if (r.name == "restart_app" || r.name == "pick_folder") continue;
        EXPECT_TRUE(a->answered) << r.name;
        const auto it = cases.find(std::string(r.name));
        if (it != cases.end()) {
            EXPECT_EQ(failure(*a), it->second);
        }
        if (r.owner != Area::shell) {
            EXPECT_EQ(failure(*a), not_built_text(r.name, r.owner)) << r.name;
        }
    }
}

// The rows other areas fill in reach their work through the table (no request leaves here: the
// refusals start no process).
TEST_F(AreasTest, RowsOfOtherAreasReachTheirWork) {
    if (!built("online") || !built("replay"))
        GTEST_SKIP() << "the online link and the pp calculator are not part of this build";
    Dispatcher d(host, sh, joined_rows());
    auto bad = call(d, json_call("backend_request", json{{"method", "get"}, {"path", "/api/me"}}));
    EXPECT_EQ(failure(*bad), "bad method");
    auto unsigned_in = call(
        d, json_call("upload_replay_bytes",
                     json{{"bytes", json::array({1, 2})}, {"onlyRooms", false}, {"token", ""}}));
    EXPECT_EQ(failure(*unsigned_in), "not signed in");
    const std::string map =
        "osu file format v14\n\n[Difficulty]\nHPDrainRate:5\nCircleSize:4\nOverallDifficulty:8\n"
        "ApproachRate:9\nSliderMultiplier:1.4\nSliderTickRate:1\n\n[TimingPoints]\n0,500,4,2,0,100,"
        "1,0\n\n"
        "[HitObjects]\n100,100,1000,1,0\n300,200,1500,1,0\n";
    auto pp =
        call(d, json_call("replay_pp",
                          json{{"osu", map},
                               {"mods", 0},
                               {"rate", 1.0},
                               {"lazer", false},
                               {"states", json::array({json::array({1, 0, 0, 0, 1, 0, 0}),
                                                       json::array({2, 0, 0, 0, 2, 0, 0})})}}));
    ASSERT_TRUE(pp->answered);
    const json values = value_of(*pp);
    ASSERT_TRUE(values.is_array()) << values;
    ASSERT_EQ(values.size(), 2u);
    EXPECT_GT(values[1].get<double>(), 0.0);
    EXPECT_GE(values[1].get<double>(), values[0].get<double>());
}

// A record the row answers as JSON text.
json record_of(const Answer& a) {
    const auto* t = std::get_if<framework::JsonText>(&a.reply);
    return t ? json::parse(t->text) : value_of(a);
}

// The stream rows work on the shared state the dispatcher hands them.
TEST_F(AreasTest, StreamRowsReachTheSharedStreamState) {
    if (!built("online")) GTEST_SKIP() << "the online link is not part of this build";
    Dispatcher d(host, sh, joined_rows());
    sh->stream_state->key = "abcdef0123456789";
    EXPECT_EQ(record_of(*call(d, json_call("stream_info", json::object())))["has_state"], false);
    call(d, json_call("stream_push", json{{"json", "{\"zoom\":1}"}}));
    call(d, json_call("stream_set_token", json{{"token", "t0k"}}));
    call(d, json_call("deck_push", json{{"json", "{\"cards\":[]}"}}));
    EXPECT_EQ(sh->stream_state->stream_json.get(), "{\"zoom\":1}");
    EXPECT_EQ(sh->stream_state->deck_json.get(), "{\"cards\":[]}");
    const json info = record_of(*call(d, json_call("stream_info", json::object())));
    EXPECT_EQ(info["has_state"], true);
    EXPECT_EQ(info["has_token"], true);
    EXPECT_EQ(info["key"], "abcdef0123456789");
    EXPECT_EQ(info["sf"], 1);
    shell::INGAME_LAST_SEEN_MS = now_ms();
    EXPECT_EQ(record_of(*call(d, json_call("deck_where", json::object()))),
              (json{{"ingame", true}, {"screen", false}}));
    call(d, json_call("stream_set_enabled", json{{"on", false}}));
    EXPECT_TRUE(sh->stream_state->stream_json.empty());
    EXPECT_TRUE(sh->stream_state->token.empty());
    EXPECT_FALSE(sh->stream_state->enabled.load());
}

}  // namespace
