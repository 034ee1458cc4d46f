// The hub's two modes on a recording hub window: the hub key with and without osu!, the panel
// over osu!stable and its minimise step, the way back to a window, the saved placement.
#include "overlay/hub.h"

#include <gtest/gtest.h>

#include <deque>

#include "fakes.h"
#include "native/shell/fake_host.h"
#include "overlay/loop.h"
#include "shell/handlers.h"
#include "shell/hub_window.h"
#include "shell/shared_state.h"

namespace overlay {
namespace {

using Lines = std::vector<std::string>;

constexpr std::uint32_t OUR_PID = 999;
constexpr std::uint32_t OSU_PID = 42;

using shell::testing::FakeWindow;

// The hub window, its requests in the desk's one log.
std::shared_ptr<FakeWindow> hub_window(std::shared_ptr<testing::Log> log) {
    auto w = std::make_shared<FakeWindow>("hub");
    w->position = {100, 50};
    w->on_call = [log](const std::string& call) { log->add("hub " + call); };
    return w;
}

// The game's window goes minimised when asked to.
struct IconifyingWindows : testing::FakeWindows {
    void minimize(std::uint64_t id) override {
        FakeWindows::minimize(id);
        for (auto& w : windows)
            if (w.id == id) {
                w.iconic = true;
                w.visible = false;
            }
    }
};

// Detached threads wait in a queue until the test runs them; their sleeps are logged.
class FakeHubDesk : public HubDesk {
  public:
    std::shared_ptr<testing::Log> log = std::make_shared<testing::Log>();
    std::shared_ptr<FakeWindow> window = hub_window(log);
    bool has_hub = true;
    std::shared_ptr<testing::Processes> procs = std::make_shared<testing::Processes>();
    IconifyingWindows windows;
    std::optional<framework::Monitor> primary =
        framework::Monitor{"screen", {0, 0}, {1920, 1080}, {0, 0, 1920, 1040}, 1.0};
    std::uint64_t now = 5'000'000;
    std::deque<std::function<void()>> threads;

    std::shared_ptr<shell::WindowPort> hub() override { return has_hub ? window : nullptr; }
    void emit(std::string_view name, nlohmann::json payload) override {
        log->add("emit " + std::string(name) + " " + payload.dump());
    }
    Status emit_to(std::string_view label, std::string_view name, nlohmann::json payload) override {
        log->add(std::string(label) + " <- " + std::string(name) + " " + payload.dump());
        return {};
    }
    Result<std::optional<framework::Monitor>> primary_monitor() override { return primary; }
    OsuWatch fresh_watch() override {
        return osu_watch_new(std::make_unique<testing::FakeProcessList>(procs), &windows);
    }
    bool foreground_is_ours() override { return windows.foreground == OUR_PID; }
    void warning_sound() override { log->add("beep"); }
    void detach(std::function<void()> body) override {
        log->add("thread");
        threads.push_back(std::move(body));
    }
    void sleep_ms(unsigned ms) override { log->add("sleep " + std::to_string(ms)); }
    std::uint64_t now_ms() override { return now; }

    // Runs the waiting threads (and any they start) in order.
    void run_threads() {
        while (!threads.empty()) {
            auto body = std::move(threads.front());
            threads.pop_front();
            body();
        }
    }
    void osu_runs(const std::string& exe, bool window_shows = true) {
        procs->list = {testing::process(OSU_PID, exe)};
        windows.windows = {
            testing::top(1, OSU_PID, 10, 20, 1600, 900, window_shows, !window_shows)};
    }
};

const Lines WINDOW_SETTINGS = {"hub always_on_top 0", "hub skip_taskbar 0", "hub resizable 1",
                               "hub min_size logical 900x600"};

Lines overlay_settings(const std::string& position, const std::string& size) {
    return {"hub min_size none",
            "hub resizable 0",
            "hub skip_taskbar 1",
            "hub <- hub-mode \"overlay\"",
            "hub position physical " + position,
            "hub size physical " + size,
            "hub show",
            "hub always_on_top 1",
            "hub set_focus"};
}

Lines join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::optional<shell::HubGeometry> saved_geometry() {
    std::lock_guard lock(shell::HUB_MODE.lock);
    return shell::HUB_MODE.geometry;
}

class HubTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        shell::reset_process_flags();
        HUB_OPEN = false;
        HUB_OPENED_AT = 0;
        OSU_EXCLUSIVE = false;
    }
    // The hub shown as a window, in front.
    void window_in_front(bool maximized = false) {
        shell::HUB_STATE = 1;
        desk.window->visible = true;
        desk.window->minimized = false;
        desk.window->maximized = maximized;
        desk.windows.foreground = OUR_PID;
    }
    FakeHubDesk desk;
};

TEST_F(HubTest, WithoutOsuTheKeyOpensThePanelOverTheMonitorAndClosesItBackToTheWindow) {
    window_in_front(/*maximized=*/true);
    toggle_hub(desk);
    EXPECT_EQ(
        desk.log->take(),
        join({{"hub hide", "hub unmaximize"}, overlay_settings("0,0", "1920x1080"), {"thread"}}));
    EXPECT_EQ(shell::HUB_STATE.load(), 0);
    EXPECT_FALSE(HUB_OPEN.load());  // only a panel over osu!stable counts as open
    // The focus check finds the panel in front and leaves it alone.
    desk.run_threads();
    EXPECT_EQ(desk.log->take(), (Lines{"sleep 400"}));

    // The key again while the panel is in front: the window comes back, maximised as it was.
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take(),
              join({{"hub hide"},
                    WINDOW_SETTINGS,
                    {"hub maximize", "hub <- hub-mode \"window\"", "hub show", "thread"}}));
    EXPECT_EQ(shell::HUB_STATE.load(), 1);
    desk.run_threads();  // the refocus finds no osu! window
    EXPECT_EQ(desk.log->take(), (Lines{"sleep 60"}));
    EXPECT_TRUE(desk.windows.calls.empty());
}

TEST_F(HubTest, ThePanelFitsAtLeast400By300AndIsRaisedAgainWhenBehindAnotherProgram) {
    desk.primary = framework::Monitor{"small", {-300, 5}, {320, 240}, {}, 1.0};
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take(), join({overlay_settings("-300,5", "400x300"), {"thread"}}));
    // Another program took the foreground: the key fits, raises and focuses the panel again.
    desk.windows.foreground = 7;
    desk.threads.clear();
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take(), join({overlay_settings("-300,5", "400x300"), {"thread"}}));
    desk.run_threads();
    EXPECT_EQ(desk.log->take(), (Lines{"sleep 400", "hub set_focus"}));
    // No monitor known and no osu!: the panel is shown where it is.
    desk.primary.reset();
    desk.window->visible = false;
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take(), (Lines{"hub min_size none", "hub resizable 0", "hub skip_taskbar 1",
                                       "hub <- hub-mode \"overlay\"", "hub show", "hub always_on_top 1",
                                       "hub set_focus", "thread"}));
}

TEST_F(HubTest, WithLazerTheClosedPanelLeavesTheWindowInTheTaskbar) {
    desk.osu_runs("C:/Games/osulazer/osu!.exe");
    window_in_front();
    toggle_hub(desk);
    EXPECT_EQ(
        desk.log->take(),
        join({{"hub hide", "hub unmaximize"}, overlay_settings("10,20", "1600x900"), {"thread"}}));
    desk.threads.clear();
    toggle_hub(desk);  // panel in front
    EXPECT_EQ(desk.log->take(),
              join({{"hub hide"},
                    WINDOW_SETTINGS,
                    {"hub size physical 1000x700", "hub position physical 100,50",
                     "hub <- hub-mode \"window\"", "hub minimize_inactive", "thread"}}));
    // The refocus gives osu! its keyboard back.
    desk.run_threads();
    EXPECT_EQ(desk.windows.calls, (Lines{"activate 1"}));

    // Without TASKBAR_KEEP the window stays hidden.
    shell::taskbar_keep() = false;
    window_in_front();
    toggle_hub(desk);
    desk.threads.clear();
    desk.log->take();
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take(), join({{"hub hide"},
                                      WINDOW_SETTINGS,
                                      {"hub size physical 1000x700", "hub position physical 100,50",
                                       "hub <- hub-mode \"window\"", "thread"}}));
    EXPECT_FALSE(desk.window->visible);
}

TEST_F(HubTest, ExclusiveFullscreenRefusesThePanelUnlessAllowedOrTheHubIsUp) {
    desk.osu_runs("C:/Games/osulazer/osu!.exe");
    OSU_EXCLUSIVE = true;
    shell::FULLSCREEN_HUB = false;
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take(), (Lines{"beep", "emit hub-key-blocked \"exclusive\""}));
    EXPECT_FALSE(desk.window->visible);
    // A visible hub (here a window behind the game) works normally.
    shell::HUB_STATE = 1;
    desk.window->visible = true;
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take().back(), "thread");
    EXPECT_EQ(shell::HUB_STATE.load(), 0);
    // Allowed (the default): the panel opens.
    desk.window->visible = false;
    desk.threads.clear();
    shell::FULLSCREEN_HUB = true;
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take(), join({overlay_settings("10,20", "1600x900"), {"thread"}}));
}

TEST_F(HubTest, OverStableThePanelMinimisesTheGameThatTookTheForegroundBack) {
    desk.osu_runs("C:\\osu!\\osu!.exe");
    desk.windows.foreground = OSU_PID;
    toggle_hub(desk);
    EXPECT_TRUE(HUB_OPEN.load());
    EXPECT_EQ(HUB_OPENED_AT.load(), desk.now);
    EXPECT_EQ(desk.log->take(), join({overlay_settings("10,20", "1600x900"), {"thread"}}));
    // 500 ms later osu! holds the foreground: it is minimised, and 250 ms after that the panel
    // is shown again, over the monitor now.
    desk.run_threads();
    EXPECT_EQ(desk.windows.calls, (Lines{"minimize 1"}));
    EXPECT_EQ(desk.log->take(),
              join({{"sleep 500", "sleep 250"}, overlay_settings("0,0", "1920x1080")}));

    struct Case {
        const char* why;
        bool open;
        std::uint32_t foreground;
        bool window_shows;
    };
    const std::vector<Case> nothing_happens = {
        {"closed within the 500 ms", false, OSU_PID, true},
        {"our window has the foreground", true, OUR_PID, true},
        {"no osu! window", true, OSU_PID, false},
    };
    for (const auto& c : nothing_happens) {
        desk.osu_runs("C:\\osu!\\osu!.exe", c.window_shows);
        desk.windows.calls.clear();
        HUB_OPEN = c.open;
        desk.windows.foreground = c.foreground;
        minimize_osu_for_hub(desk);
        EXPECT_EQ(desk.log->take(), (Lines{"sleep 500"})) << c.why;
        EXPECT_TRUE(desk.windows.calls.empty()) << c.why;
    }
}

TEST_F(HubTest, OverStableTheKeyClosesTheHubThatIsInFrontInEitherMode) {
    desk.osu_runs("C:\\osu!\\osu!.exe");
    // A window in front: put away into the taskbar, its place kept, osu! refocused.
    window_in_front();
    HUB_OPEN = true;
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take(), (Lines{"hub skip_taskbar 0", "hub minimize_inactive", "thread"}));
    EXPECT_FALSE(HUB_OPEN.load());
    ASSERT_TRUE(saved_geometry());
    EXPECT_EQ(saved_geometry()->size, (framework::PhysicalSize{1000, 700}));
    desk.run_threads();
    EXPECT_EQ(desk.windows.calls, (Lines{"activate 1"}));

    // A window behind the game becomes the panel; closing the panel does not bring it back.
    desk.windows.foreground = OSU_PID;
    desk.window->minimized = false;
    toggle_hub(desk);
    desk.threads.clear();
    desk.log->take();
    EXPECT_EQ(shell::HUB_STATE.load(), 0);
    desk.windows.foreground = OUR_PID;
    toggle_hub(desk);
    EXPECT_EQ(desk.log->take(),
              join({{"hub hide"},
                    WINDOW_SETTINGS,
                    {"hub size physical 1000x700", "hub position physical 100,50",
                     "hub <- hub-mode \"window\"", "hub minimize_inactive", "thread"}}));
    EXPECT_FALSE(HUB_OPEN.load());
}

TEST_F(HubTest, ShowHubPanelLeavesAShownPanelAloneAndOtherwiseToggles) {
    desk.window->visible = true;  // the panel shows
    show_hub_panel(desk);
    EXPECT_TRUE(desk.log->take().empty());
    // A window in front with osu!stable running: the toggle's closing branch.
    desk.osu_runs("C:\\osu!\\osu!.exe");
    window_in_front();
    shell::taskbar_keep() = false;
    show_hub_panel(desk);
    EXPECT_EQ(desk.log->take(), (Lines{"hub hide", "thread"}));
}

TEST_F(HubTest, CloseHubPutsTheWindowAwayOrTheHiddenPanelBack) {
    // Window mode: placement kept; osu! refocused only when the panel counted as open.
    window_in_front();
    desk.window->size = {1000, 700};
    close_hub(desk);
    EXPECT_EQ(desk.log->take(), (Lines{"hub skip_taskbar 0", "hub minimize_inactive"}));
    ASSERT_TRUE(saved_geometry());
    EXPECT_EQ(saved_geometry()->position, (framework::PhysicalPosition{100, 50}));

    // Overlay mode: hidden, HUB_OPEN cleared, window mode only with TASKBAR_KEEP, osu! refocused.
    shell::HUB_STATE = 0;
    HUB_OPEN = true;
    desk.window->visible = true;
    close_hub(desk);
    EXPECT_EQ(desk.log->take(),
              join({{"hub hide"},
                    WINDOW_SETTINGS,
                    {"hub size physical 1000x700", "hub position physical 100,50",
                     "hub <- hub-mode \"window\"", "hub minimize_inactive", "thread"}}));
    EXPECT_FALSE(HUB_OPEN.load());

    // No hub window: HUB_OPEN still cleared and osu! still refocused.
    desk.has_hub = false;
    desk.threads.clear();
    HUB_OPEN = true;
    close_hub(desk);
    EXPECT_FALSE(HUB_OPEN.load());
    EXPECT_EQ(desk.log->take(), (Lines{"thread"}));
}

TEST_F(HubTest, OnlyAPlacementWorthRestoringIsSaved) {
    struct Case {
        const char* what;
        bool maximized, minimized, visible, fail;
        framework::PhysicalPosition position;
        framework::PhysicalSize size;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"usable", false, false, true, false, {-4999, -4999}, {300, 200}, true},
        {"maximised", true, false, true, false, {0, 0}, {1000, 700}, false},
        {"minimised", false, true, true, false, {0, 0}, {1000, 700}, false},
        {"hidden", false, false, false, false, {0, 0}, {1000, 700}, false},
        {"queries fail", false, false, true, true, {0, 0}, {1000, 700}, false},
        {"too narrow", false, false, true, false, {0, 0}, {299, 700}, false},
        {"too low", false, false, true, false, {0, 0}, {1000, 199}, false},
        {"far left", false, false, true, false, {-5000, 0}, {1000, 700}, false},
        {"far up", false, false, true, false, {0, -5000}, {1000, 700}, false},
    };
    for (const auto& c : cases) {
        shell::keep_hub_geometry({7, 8}, {900, 600});  // the previous good placement
        desk.window->maximized = c.maximized;
        desk.window->minimized = c.minimized;
        desk.window->visible = c.visible;
        desk.window->failing = c.fail ? FakeWindow::every_query() : std::set<std::string>{};
        desk.window->position = c.position;
        desk.window->size = c.size;
        shell::save_hub_geometry(*desk.window);
        ASSERT_TRUE(saved_geometry()) << c.what;
        EXPECT_EQ(saved_geometry()->position,
                  (c.saved ? c.position : framework::PhysicalPosition{7, 8}))
            << c.what;
        EXPECT_EQ(saved_geometry()->size, (c.saved ? c.size : framework::PhysicalSize{900, 600}))
            << c.what;
    }
}

TEST_F(HubTest, InitHubWindowWaitsInTheTaskbarWithoutTakingTheFocus) {
    init_hub_window(desk);
    EXPECT_EQ(desk.log->take(), join({WINDOW_SETTINGS,
                                      {"hub size logical 1280x820", "hub center",
                                       "hub <- hub-mode \"window\"", "hub minimize_inactive"}}));
    EXPECT_EQ(shell::HUB_STATE.load(), 1);
    desk.has_hub = false;
    shell::HUB_STATE = 0;
    init_hub_window(desk);
    toggle_hub(desk);
    show_hub_overlay_mode(desk);
    EXPECT_TRUE(desk.log->take().empty());
    EXPECT_EQ(shell::HUB_STATE.load(), 0);
}

TEST_F(HubTest, WindowModeAfterThePanelComesBackOnlyAsRemembered) {
    // The forgotten panel's way back (the loop calls it without the osu! check): a window that
    // was visible before the panel is shown even though osu! is there.
    desk.osu_runs("C:/Games/osulazer/osu!.exe");
    window_in_front();
    toggle_hub(desk);
    desk.threads.clear();
    desk.log->take();
    show_hub_window_mode(desk, false);
    EXPECT_EQ(desk.log->take(), join({WINDOW_SETTINGS,
                                      {"hub size physical 1000x700", "hub position physical 100,50",
                                       "hub <- hub-mode \"window\"", "hub show"}}));
    // Remembered once: the next call finds nothing and, without TASKBAR_KEEP, does nothing.
    shell::taskbar_keep() = false;
    shell::HUB_STATE = 0;
    show_hub_window_mode(desk, false);
    EXPECT_TRUE(desk.log->take().empty());
    EXPECT_EQ(shell::HUB_STATE.load(), 0);
}

TEST_F(HubTest, TheNewestDeepLinkIsHandedOutOnceAsReceived) {
    shell::testing::FakeHost host;
    host.add_window("hub");
    EXPECT_TRUE(shell::handle_deep_link(host, "MIRELOQUIN://room/AB"));
    EXPECT_TRUE(shell::handle_deep_link(host, "mireloquin://room/CD"));
    EXPECT_FALSE(shell::handle_deep_link(host, "mireloquin:/room/EF"));
    EXPECT_EQ(shell::deep_link_take(), std::optional<std::string>("mireloquin://room/CD"));
    EXPECT_EQ(shell::deep_link_take(), std::nullopt);
    EXPECT_TRUE(shell::handle_deep_link(host, "MIRELOQUIN://room/AB"));
    EXPECT_EQ(shell::deep_link_take(), std::optional<std::string>("MIRELOQUIN://room/AB"));
}

// The loop clears a panel flag nobody cleared: at least 3001 ms after the panel opened, when the
// hub is gone or hidden, or osu! holds the foreground.
TEST_F(HubTest, TheLoopClearsAStalePanelFlag) {
    struct Case {
        const char* what;
        bool hub_exists, hub_visible;
        std::uint32_t foreground;
        std::uint64_t opened_ago;
        bool cleared;
    };
    const std::vector<Case> cases = {
        {"hidden, 3000 ms", true, false, OUR_PID, 3000, false},
        {"hidden, 3001 ms", true, false, OUR_PID, 3001, true},
        {"no hub window", false, false, OUR_PID, 3001, true},
        {"panel in front", true, true, OUR_PID, 60'000, false},
        {"osu! took the foreground", true, true, OSU_PID, 3001, true},
        {"opened in the future", true, false, OUR_PID, 0, false},
    };
    for (const auto& c : cases) {
        testing::FakeDesk loop_desk;
        if (c.hub_exists) loop_desk.add("hub")->visible = c.hub_visible;
        desk.osu_runs("C:\\osu!\\osu!.exe");
        desk.windows.foreground = c.foreground;
        const std::uint64_t wall = 1'700'000'000'000;
        LoopInputs in;
        in.desk = &loop_desk;
        in.watch =
            osu_watch_new(std::make_unique<testing::FakeProcessList>(desk.procs), &desk.windows);
        in.windows = &desk.windows;
        in.own_pid = OUR_PID;
        in.layout = std::make_shared<shell::LockedWidgetMap>();
        in.editing = std::make_shared<std::atomic<bool>>(false);
        in.popped = std::make_shared<shell::LockedLabels>();
        in.stream = std::make_shared<shell::StreamState>();
        in.wall_ms = [wall] { return wall; };
        OverlayLoop loop(std::move(in));
        HUB_OPEN = true;
        HUB_OPENED_AT = c.opened_ago == 0 ? wall + 5000 : wall - c.opened_ago;
        loop.pass();
        EXPECT_EQ(HUB_OPEN.load(), !c.cleared) << c.what;
    }
}

// A hub key of Shift+Enter beside the deck's Enter: the modifiers tell the two apart.
TEST_F(HubTest, ShiftEnterHubKeyBesideTheDecksEnter) {
    shell::testing::FakeHost host;
    host.add_window("hub");
    int toggles = 0;
    auto& n = shell::neighbours();
    const auto kept = n.toggle_hub;
    n.toggle_hub = [&toggles](shell::Host&) { ++toggles; };
    {
        std::lock_guard lock(shell::APP_HOTKEYS.lock);
        shell::APP_HOTKEYS.hub_key = "Shift+Enter";
    }
    shell::DECK_KEY_MODE = 2;
    const auto at = [] { return std::uint64_t{10'000}; };
    shell::on_global_shortcut(host, {framework::mod_shift, "Enter"},
                              framework::ShortcutState::pressed, at);
    shell::on_global_shortcut(host, {framework::mod_none, "Enter"},
                              framework::ShortcutState::pressed, at);
    n.toggle_hub = kept;
    EXPECT_EQ(toggles, 1);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].target, "hub");
    EXPECT_EQ(host.events[0].name, "deck-key");
    EXPECT_EQ(host.events[0].payload, "enter");
}

}  // namespace
}  // namespace overlay
