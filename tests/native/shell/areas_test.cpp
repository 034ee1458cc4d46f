// The areas of this build joined as the program joins them: each fills its own rows, the rows of
// areas not built answer the not-built text, and the joined rows reach their areas' work.
#include "areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "calls.h"
#include "fake_host.h"
#include "fakes/native/osu_folders.h"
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
        {"upload_skin", "skins"},      {"replay_pp", "replay"},
        {"skin_list", "skins"},        {"skin_pack", "skins"},
        {"skin_now", "skins"},         {"install_skin", "skins"},
        {"cursor_start", "cursor"},    {"cursor_stop", "cursor"},
        {"tosu_info", "tosu"},         {"tosu_set_path", "tosu"},
        {"tosu_browse", "tosu"},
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
        {"have_map", "osu"},           {"spectate", "osu"},
        {"osu_collections", "osu"},    {"map_storyboard", "osu"},
        {"map_file", "osu"},
        {"read_replay", "replay"},     {"pick_replay", "replay"},
        {"pick_replay_close", "replay"}, {"replay_folders", "replay"},
        {"recent_replays", "replay"},  {"upload_replay_file", "replay"},
        {"find_new_replays", "replay"}, {"save_rec", "replay"},
        {"saved_recs", "replay"},      {"read_rec", "replay"},
        {"saved_videos", "replay"},    {"open_video", "replay"},
        {"reveal_video", "replay"},    {"copy_video", "replay"},
        {"delete_rec", "replay"},      {"video_part", "replay"},
        {"video_finish", "replay"},    {"video_drop", "replay"},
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
}

TEST_F(AreasTest, CommandsOfOtherPartsAnswerTheNotBuiltText) {
    Dispatcher d(host, sh, joined_rows());
    const std::map<std::string, std::string> cases = {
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

// The replay rows reach their work where their rows say (task, pool, main) and answer; nothing
// here touches the desktop or the network.
TEST_F(AreasTest, ReplayRowsReachTheirWork) {
    if (!built("replay")) GTEST_SKIP() << "the replay area is not part of this build";
    // osu!stable in its default place, given to the rows as the game's place: the osu! area's own
    // lookup takes a running game first, and other tests (or the player) may have one running.
    std::string local = ::testing::TempDir() + "areas-replay-XXXXXX";
    ASSERT_NE(::mkdtemp(local.data()), nullptr);
    fakes::EnvScope env({{"LOCALAPPDATA", local}});
    const std::string stable_dir = local + "/osu!";
    const std::filesystem::path r = std::filesystem::path(stable_dir) / "Data" / "r";
    std::filesystem::create_directories(r);
    std::ofstream(stable_dir + "/osu!.exe") << "MZ";
    std::ofstream(r / "new.osr") << "replay";
    auto rows = joined_rows();
    slots.current_osu_exe = [exe = stable_dir + "/osu!.exe"] { return std::optional(exe); };
    Dispatcher d(host, sh, std::move(rows));
    auto found = call(d, json_call("find_new_replays", json{{"sinceMs", 0}}));
    EXPECT_EQ(std::get<framework::JsonText>(found->reply).text,
              json::array({(r / "new.osr").string()}).dump());
    auto not_replay =
        call(d, json_call("read_replay", json{{"path", stable_dir + "/missing.txt"}}));
    EXPECT_EQ(failure(*not_replay), "That is not a replay file (.osr).");
    auto upload = call(d, json_call("upload_replay_file", json{{"path", stable_dir + "/x.osr"},
                                                               {"onlyRooms", false},
                                                               {"token", "t"}}));
    EXPECT_EQ(failure(*upload), "not a replay in osu!'s Data/r folder");
    if (!built("online")) {
        // A file the upload would take: the empty slot answers for the online link.
        std::ofstream(r / "kept.osr") << std::string(200, 'r');
        auto sent = call(d, json_call("upload_replay_file", json{{"path", (r / "kept.osr").string()},
                                                                 {"onlyRooms", false},
                                                                 {"token", "t"}}));
        EXPECT_EQ(failure(*sent), not_built_text("upload_replay_file", Area::online));
    }
    auto bad_id = raw_call("video_part");
    bad_id.headers = {{"x-id", "no-such-id"}, {"x-at", "0"}};
    EXPECT_EQ(failure(*call(d, bad_id)), "no video");
    auto missing = raw_call("video_finish");
    missing.headers = {{"x-id", "never"}};
    // Without a user folder the finish fails with the folder's text, else with the missing pieces.
    const std::string finish = failure(*call(d, missing));
    EXPECT_TRUE(finish == "the video's pieces are missing" || finish == "no user folder") << finish;
    EXPECT_EQ(value_of(*call(d, json_call("video_drop", json{{"id", "never"}}))), json(nullptr));
    // A video's pieces and its drop wait on one ordered queue: a drop sent while a piece is on
    // its way runs after that piece, so the piece cannot make a new temporary file behind it.
    auto piece = raw_call("video_part");
    piece.headers = {{"x-id", "dropped"}, {"x-at", "0"}};
    auto stored = std::make_shared<Answer>();
    auto dropped = std::make_shared<Answer>();
    d.dispatch(std::move(piece), recorder(stored));
    d.dispatch(json_call("video_drop", json{{"id", "dropped"}}), recorder(dropped));
    EXPECT_EQ(host.run_all(), (std::vector<std::string>{"pool video-uploads", "pool video-uploads"}));
    EXPECT_EQ(value_of(*stored), json(nullptr));
    EXPECT_EQ(value_of(*dropped), json(nullptr));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() /
                                         "mireloquin-video-dropped.part"));
    auto gone = call(d, json_call("copy_video", json{{"path", stable_dir + "/gone.mp4"}}));
    EXPECT_EQ(failure(*gone), "the video is not there any more");
    std::filesystem::remove_all(local);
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

// The osu! rows over a PC with osu!stable in its default place: the set is here, the collections
// of collection.db, the set's storyboard pictures, and a profile link while no osu!stable runs.
TEST_F(AreasTest, OsuRowsReachTheGameFilesOfThisPc) {
    if (!built("osu")) GTEST_SKIP() << "the osu! area is not part of this build";
    fakes::TempFolder t;
    fakes::EnvScope env({{"LOCALAPPDATA", (t / "local").string()},
                         {"APPDATA", (t / "roaming").string()}});
    host.data = t / "data";
    host.logs = t / "program" / "logs";
    fakes::StableFolder stable(t / "local" / "osu!");
    stable.add_set(50, "Here", {5000});
    fakes::write_file(stable.root() / "collection.db",
                      fakes::read_all(MIRELOQUIN_FIXTURES "/stable/collection.db"));
    Dispatcher d(host, sh, joined_rows());

    EXPECT_EQ(value_of(*call(d, json_call("have_map", json{{"setId", 50}}))), json(true));
    EXPECT_EQ(value_of(*call(d, json_call("have_map", json{{"setId", 51}}))), json(false));

    const json collections = value_of(*call(d, json_call("osu_collections", json::object())));
    ASSERT_TRUE(collections.is_array()) << collections;
    ASSERT_EQ(collections.size(), 2u);
    EXPECT_EQ(collections[0]["from"], "stable");
    EXPECT_TRUE(std::filesystem::exists(t / "program" / "stable-maps.json"));

    auto storyboard = call(d, json_call("map_storyboard", json{{"beatmapId", 5000}, {"setId", 50}}));
    const auto* text = std::get_if<framework::JsonText>(&storyboard->reply);
    ASSERT_TRUE(text) << failure(*storyboard);
    EXPECT_EQ(text->text, R"({"osb":null,"files":["bg.jpg"]})");
    auto picture = call(d, json_call("map_file", json{{"beatmapId", 5000}, {"path", "BG.JPG"}}));
    const auto* bytes = std::get_if<framework::Bytes>(&picture->reply);
    ASSERT_TRUE(bytes) << failure(*picture);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "\xff\xd8picture");
    EXPECT_EQ(failure(*call(d, json_call("map_file", json{{"beatmapId", 1}, {"path", "bg.jpg"}}))),
              "not in the Songs folder");

    // No osu!stable window here: the profile link.
    EXPECT_EQ(value_of(*call(d, json_call("spectate", json{{"username", "x"}, {"userId", 2}}))),
              json("lazer"));
    const auto& desk = host.desk;
    const bool linked = std::find(desk.opened.begin(), desk.opened.end(), "osu://u/2") != desk.opened.end() ||
                        (!desk.started.empty() && desk.started.back().second == "osu://u/2");
    EXPECT_TRUE(linked);
    // The slot names an osu!: the default osu!stable here, unless an osu! of this user runs on
    // this machine (other tests start a stand-in), which comes first.
    EXPECT_TRUE(slots.current_osu_exe().has_value());
}
