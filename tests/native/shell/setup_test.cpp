// The setup hook's order and outcome with a fake application.
#include "shell/setup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_host.h"
#include "framework/app.h"
#include "shell/hub_window.h"

using namespace shell;
using shell::testing::FakeHost;

namespace {

// Runs the start-up hook on a fake host and reads its order of steps from host.log. SetUp fills
// the process-wide neighbour set with lambdas that log their call or keep their inputs. They
// capture the fixture, so TearDown must replace them before it goes away. They read layout,
// stream_on and osu_running when called, so a test sets these fields before run(). The host
// collects thread bodies, and a test that needs their effect runs them itself.
class Setup : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_process_flags();
        neighbours() = Neighbours{};
        auto& n = neighbours();
        n.load_overlay_cfg = [this](Host&) {
            log("load_overlay_cfg");
            return layout;
        };
        n.load_stream_state = [this](Host&) {
            log("load_stream_state");
            auto s = std::make_shared<StreamState>();
            s->enabled = stream_on;
            return s;
        };
        n.start_stream_server = [this](Host&, std::shared_ptr<StreamState>) {
            log("start_stream_server");
        };
        n.find_osu_window = [this] {
            log("find_osu_window");
            return OsuWindowRect{osu_running, 0, 0, 800, 600};
        };
        n.init_hub_window = [this](Host&) { log("init_hub_window"); };
        n.overlay_loop_thread = [this](Host&, OverlayThreadInputs in) { loop_inputs = in; };
        hub = host.add_window("hub");
        host.add_window("notice");
        auto odd = host.add_window("live");
        odd->view = "other";  // its web view carries another label: left focusable
    }
    void TearDown() override { neighbours() = Neighbours{}; }
    void log(const std::string& what) { host.log.push_back(what); }
    // Each call is a complete start-up on the same host, so a test that calls it twice clears the
    // log in between. The callback's log line marks the moment the shared state is handed over.
    Result<SetupOutcome> run() {
        return setup(
            host, true, [this](std::shared_ptr<SharedState>) { log("register_state"); }, errors);
    }
    FakeHost host;
    std::shared_ptr<shell::testing::FakeWindow> hub;
    WidgetMap layout;
    bool stream_on = false;
    bool osu_running = false;
    std::ostringstream errors;
    OverlayThreadInputs loop_inputs;
};

TEST_F(Setup, StepsRunInOrderAndTheHubShowsWithoutOsu) {
    ASSERT_TRUE(run());
    // The layout is loaded before the tray because the menu's ticks come from it. A "thread" line
    // marks the request for a thread, not the running of its body.
    const std::vector<std::string> want = {
        "load_overlay_cfg",
        "thread tosu-autostart",
        "tray",
        "load_stream_state",
        "register_state",
        "thread click-through",
        "thread overlay-loop",
        "register_link_schemes",
        "listen " + std::string(framework::App::opened_link_event),
        "find_osu_window",
        "emit_to hub hub-mode"};
    EXPECT_EQ(host.log, want);
    // osu! is not running by default in this fixture, so the hub is shown, and taking the focus is
    // its last call.
    EXPECT_EQ(hub->calls.back(), "set_focus");
    EXPECT_TRUE(errors.str().empty());
    // Only now does the overlay body call the fake overlay_loop_thread, which fills loop_inputs
    // for the checks below.
    for (auto& body : host.thread_bodies) body();
    EXPECT_TRUE(loop_inputs.overlay_always);
    EXPECT_TRUE(loop_inputs.widget_cfg && loop_inputs.edit_mode && loop_inputs.popped_labels &&
                loop_inputs.stream_state);
    EXPECT_EQ(host.windows["notice"]->calls, std::vector<std::string>{"focusable 0"});
    // No call at all shows that windows are picked by the label of their web view, not by the name
    // they were added under.
    EXPECT_TRUE(host.windows["live"]->calls.empty());
}

TEST_F(Setup, TrayMenuTextsOrderAndTicks) {
    // Only chat and live have an entry, and chat is switched off. The ticks expected below show
    // that a widget without an entry counts as enabled.
    layout["chat"] = WidgetCfg{false, 0, 0, std::nullopt, 0, 0};
    layout["live"] = WidgetCfg{true, 0, 0, std::nullopt, 0, 0};
    auto outcome = run();
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(host.tray);
    EXPECT_EQ(host.tray->tooltip, "Mireloquin overlay");
    std::vector<std::string> items;
    // Each item is flattened to id, text and mark: "-" for a plain item, "x" for a ticked one, "o"
    // for an unticked one.
    for (const auto& item : host.tray->items)
        items.push_back(item.id + "|" + item.text + "|" +
                        (item.check ? (item.checked ? "x" : "o") : "-"));
    EXPECT_EQ(items,
              (std::vector<std::string>{
                  "app|Open Mireloquin|-", "hub|In-game panel|-", "live|Live stats|x",
                  "board|Song select leaderboard|x", "boardplay|In-game leaderboard|x",
                  "run|Run timer|x", "session|Session stats|x", "playlist|Playlist progress|x",
                  "keys|Keys & UR|x", "chat|Room chat|o", "stream|Stream chat|x", "party|Party|x",
                  "notice|Pop-up notifications|x", "quit|Quit|-"}));
    // Fourteen items less the plain app, hub and quit leave eleven with a tick. Chat is the eighth
    // of these, hence index 7 here and in host.checks.
    ASSERT_EQ(outcome.value().shared->tray_checks.size(), 11u);
    EXPECT_EQ(outcome.value().shared->tray_checks[7].first, "chat");
    // The tray's menu handler flips the map entry and its tick.
    host.tray->on_menu("chat");
    EXPECT_TRUE(host.checks[7]->checked);
    EXPECT_TRUE(outcome.value().shared->widget_cfg->map["chat"].enabled);
}

TEST_F(Setup, AStartUpLinkSkipsTheOsuCheck) {
    host.links_at_start = {"mireloquin://watch/AB12", "mireloquin://rec/2"};
    ASSERT_TRUE(run());
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "find_osu_window"), 0);
    EXPECT_EQ(deep_link_take(), std::optional<std::string>("mireloquin://watch/AB12"));
    EXPECT_EQ(host.log[host.log.size() - 2], "emit_to hub deep-link");
}

TEST_F(Setup, ADroppedStartUpLinkStillShowsTheHub) {
    // The link has 13 + 500 = 513 characters and is not kept, so start-up goes on as if none had
    // come.
    host.links_at_start = {"mireloquin://" + std::string(500, 'x')};
    ASSERT_TRUE(run());
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "find_osu_window"), 1);
    EXPECT_EQ(hub->calls.back(), "set_focus");
}

TEST_F(Setup, WithOsuRunningTheTaskbarSettingDecides) {
    // The hub gets no call in either half. With the flag on, init_hub_window is the last step;
    // with it off, nothing is logged after the search for osu!.
    osu_running = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(host.log.back(), "init_hub_window");
    EXPECT_TRUE(hub->calls.empty());

    host.log.clear();
    taskbar_keep() = false;
    ASSERT_TRUE(run());
    EXPECT_EQ(host.log.back(), "find_osu_window");
    EXPECT_TRUE(hub->calls.empty());
}

TEST_F(Setup, StreamServerStartsOnlyWhenSwitchedOn) {
    ASSERT_TRUE(run());
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "start_stream_server"), 0);
    host.log.clear();
    // The stream state is loaded anew by each run, so the changed field counts from the second
    // one.
    stream_on = true;
    ASSERT_TRUE(run());
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "start_stream_server"), 1);
}

TEST_F(Setup, SchemeFailureIsOneLineAndStartGoesOn) {
    host.scheme_error = "xdg-mime is missing";
    ASSERT_TRUE(run());
    EXPECT_EQ(errors.str(), "mireloquin:// links: xdg-mime is missing\n");
    // The failure goes to the error stream and not into the result; the last log line shows that
    // the later steps still ran.
    EXPECT_EQ(host.log.back(), "emit_to hub hub-mode");
}

TEST_F(Setup, ATrayFailureEndsStartUp) {
    host.tray_error = "no status notifier";
    const auto outcome = run();
    ASSERT_FALSE(outcome);
    // The tray's own text is returned unchanged as the error of the whole start-up.
    EXPECT_EQ(outcome.error(), "no status notifier");
}

TEST_F(Setup, OpenedLinksTakeTheFirstOfAJsonList) {
    ASSERT_TRUE(run());
    // The listener is the one run() registered; at() throws if there is none under this event's
    // name.
    auto& listener = host.listeners.at(std::string(framework::App::opened_link_event));
    listener(nlohmann::json::array({"mireloquin://rp/one", "mireloquin://rp/two"}));
    EXPECT_EQ(deep_link_take(), std::optional<std::string>("mireloquin://rp/one"));
    // The same kind of list is also accepted as JSON text inside a string.
    listener(nlohmann::json("[\"mireloquin://rp/three\"]"));
    EXPECT_EQ(deep_link_take(), std::optional<std::string>("mireloquin://rp/three"));
    for (const auto& bad : {nlohmann::json::array(), nlohmann::json("not json"), nlohmann::json(5),
                            nlohmann::json::array({5})}) {
        listener(bad);
        // Nothing to take also shows that the take before emptied the slot, so an old link cannot
        // come back after a bad event.
        EXPECT_EQ(deep_link_take(), std::nullopt);
    }
}

}  // namespace
