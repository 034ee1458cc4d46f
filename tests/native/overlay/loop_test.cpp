#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "fakes.h"
#include "overlay/click_through.h"
#include "overlay/layout.h"
#include "overlay/loop.h"

namespace overlay {
namespace {

using namespace std::chrono_literals;
using testing::FakeDesk;
using testing::FakeProcessList;
using testing::FakeWindows;
using testing::Processes;
using testing::process;
using testing::top;

constexpr std::uint32_t OSU = 42, OTHER = 7, SELF = 99;

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::reset_process_flags();
        HIDE_ALL = false;
        OSU_EXCLUSIVE = false;
        EXCLUSIVE_SEEN_MS = 0;
        HUB_OPEN = false;
        shell::HUB_STATE = 1;  // window mode
        {
            std::lock_guard l(STATUS_SNAPSHOT.lock);
            STATUS_SNAPSHOT.value = nullptr;
        }
        auto map = default_widget_cfgs();
        for (auto& [label, cfg] : map) cfg.enabled = false;
        map["live"] = WidgetCfg{true, 1, 0, std::nullopt, 1, 0};  // top-right corner
        layout->map = map;
        desk.add("hub")->visible = false;
        live = desk.add("live");
        live->size = {300, 100};
        desk.add("run");  // a switched-off widget whose window exists
    }
    void TearDown() override { shell::reset_process_flags(); }

    void osu_up(int x = 0, int y = 0, int w = 1920, int h = 1080) {
        procs->list = {process(10, "/usr/bin/bash"), process(OSU, "/home/p/.wine/drive_c/osu!/osu!.exe")};
        windows.windows = {top(500, OSU, x, y, w, h)};
        windows.foreground = OSU;
    }
    OverlayLoop& loop() {
        if (!loop_) {
            LoopInputs in;
            in.desk = &desk;
            in.watch = osu_watch_new(std::make_unique<FakeProcessList>(procs), &windows, [this] { return now; });
            in.windows = &windows;
            in.own_pid = SELF;
            in.layout = layout;
            in.editing = editing;
            in.popped = popped;
            in.stream = stream;
            in.always = always;
            in.clock = [this] { return now; };
            in.wall_ms = [this] { return wall; };
            in.save_layout = [this](const shell::WidgetMap& m) { saves.push_back(m); };
            in.remember_client = [this](const std::string& p, bool stable) {
                remembered.push_back(p + (stable ? " stable" : " lazer"));
            };
            in.show_hub_window_mode = [this] { desk.log->add("show_hub_window_mode"); };
            loop_ = std::make_unique<OverlayLoop>(std::move(in));
        }
        return *loop_;
    }
    // One pass after its sleep; the clock moves by the sleep asked for.
    unsigned pass() {
        now += std::chrono::milliseconds(sleep);
        wall += sleep;
        sleep = loop().pass();
        return sleep;
    }
    std::vector<std::string> passes(int n) {
        for (int i = 0; i < n; ++i) pass();
        return desk.log->take();
    }
    nlohmann::json snapshot() {
        std::lock_guard l(STATUS_SNAPSHOT.lock);
        return STATUS_SNAPSHOT.value;
    }
    std::string reason_of(const std::string& label) {
        const nlohmann::json snap = snapshot();
        if (!snap.is_object()) return "(no snapshot)";
        for (const auto& item : snap["widgets"])
            if (item["label"] == label) return item["reason"];
        return "(none)";
    }
    // Runs to the next pass whose raised number is a multiple of 5, so the snapshot is fresh.
    void to_snapshot() {
        do pass();
        while (loop().pass_number() % 5 != 0);
    }
    static bool has(const std::vector<std::string>& log, const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    FakeDesk desk;
    FakeWindows windows;
    std::shared_ptr<Processes> procs = std::make_shared<Processes>();
    std::shared_ptr<shell::LockedWidgetMap> layout = std::make_shared<shell::LockedWidgetMap>();
    std::shared_ptr<std::atomic<bool>> editing = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<shell::LockedLabels> popped = std::make_shared<shell::LockedLabels>();
    std::shared_ptr<shell::StreamState> stream = std::make_shared<shell::StreamState>();
    std::shared_ptr<testing::FakeOverlayWindow> live;
    bool always = false;
    std::chrono::steady_clock::time_point now{std::chrono::hours(10)};
    std::uint64_t wall = 1'700'000'000'000;
    unsigned sleep = 200;
    std::vector<shell::WidgetMap> saves;
    std::vector<std::string> remembered;
    std::unique_ptr<OverlayLoop> loop_;
};

TEST_F(LoopTest, OsuAlreadyUpAtStartShowsAtOnceInOrder) {
    osu_up();
    EXPECT_EQ(passes(1), (std::vector<std::string>{
                             "hub <- win-visible false",
                             "emit osu-focus true",
                             "emit osu-client {\"running\":true,\"stable\":true}",
                             "live position 1620,0",
                             "live unmanaged 1",
                             "live show",
                             "live on_top 1",
                             "live <- win-visible true",
                             "live <- ov-shown null",
                             "run destroy",
                             "hub <- overlay-vis [\"live\"]",
                         }));
    EXPECT_EQ(remembered, (std::vector<std::string>{"/home/p/.wine/drive_c/osu!/osu!.exe stable"}));
    // Steady state: no requests until the tenth raised pass re-asserts the window on top.
    EXPECT_TRUE(passes(8).empty());
    EXPECT_EQ(passes(1), (std::vector<std::string>{"live on_top 1"}));
    {
        std::lock_guard l(OVERLAY_ORIGINS.lock);
        EXPECT_EQ(OVERLAY_ORIGINS.list, (std::vector<OverlayOrigin>{{"live", 1620, 0}}));
    }
    EXPECT_EQ(reason_of("live"), "shown");
    EXPECT_EQ(reason_of("run"), "switched off");
    EXPECT_EQ(stream->game_w.load(), 1920u);
    EXPECT_TRUE(stream->active.load());
}

TEST_F(LoopTest, OsuStartedLaterWaitsMoreThanFourSeconds) {
    EXPECT_EQ(pass(), 600u);  // nothing to watch: slow passes
    to_snapshot();
    EXPECT_EQ(reason_of("live"), "osu! is not running");
    EXPECT_FALSE(snapshot()["focused"]);
    osu_up();
    do pass();  // the process list is read at most once a second
    while (!stream->running.load());
    const auto seen = now;
    while (now - seen < 4s) {
        pass();
        if (loop().pass_number() % 5 == 0) {
            EXPECT_EQ(reason_of("live"), "waiting for osu! to finish loading");
        }
        EXPECT_FALSE(live->visible);
    }
    // Exactly 4 s is not enough; the next pass shows it.
    EXPECT_EQ(now - seen, 4s);
    EXPECT_FALSE(live->visible);
    pass();
    EXPECT_TRUE(live->visible) << reason_of("live") << " " << loop().pass_number();
}

TEST_F(LoopTest, AltTabHidesOnTheThirdPassAndComesBackAtOnce) {
    osu_up();
    passes(3);
    windows.foreground = OTHER;
    EXPECT_EQ(passes(1), (std::vector<std::string>{"emit osu-focus false"}));
    EXPECT_FALSE(stream->active.load());
    EXPECT_TRUE(passes(1).empty());  // second pass of the grace
    EXPECT_EQ(passes(1), (std::vector<std::string>{"live hide", "live <- win-visible false", "hub <- overlay-vis []"}));
    to_snapshot();
    EXPECT_EQ(reason_of("live"), "osu! is not the focused window");
    windows.foreground = OSU;
    const auto back = passes(1);
    EXPECT_TRUE(has(back, "emit osu-focus true"));
    EXPECT_TRUE(has(back, "live show"));
    EXPECT_TRUE(has(back, "live position 1620,0"));  // placed again, never read back as a drag
}

TEST_F(LoopTest, MinimisedForAMinuteNeedsNoNewWait) {
    osu_up();
    passes(2);
    windows.windows[0].iconic = true;
    const auto hidden = passes(1);
    EXPECT_TRUE(has(hidden, "live hide"));
    to_snapshot();
    EXPECT_EQ(reason_of("live"), "osu! is not running");
    now += 60s;
    windows.windows[0].iconic = false;
    pass();
    EXPECT_TRUE(live->visible);
}

TEST_F(LoopTest, QuittingOsuReportsTheClientAndForgetsTheSighting) {
    osu_up();
    passes(2);
    procs->list.clear();
    windows.windows.clear();
    windows.foreground = 0;
    std::vector<std::string> log;
    for (int i = 0; i < 8 && !has(log, "emit osu-client {\"running\":false,\"stable\":false}"); ++i) {
        auto more = passes(1);
        log.insert(log.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(has(log, "emit osu-client {\"running\":false,\"stable\":false}"));
    osu_up();
    passes(3);
    EXPECT_FALSE(live->visible);  // a new run of osu! waits again
    EXPECT_EQ(remembered.size(), 1u);  // the same client is not remembered twice
}

TEST_F(LoopTest, AlwaysModeUsesThePrimaryMonitorWithoutOsu) {
    always = true;
    desk.monitor_list = {framework::Monitor{"DP-1", {1920, 0}, {2560, 1440}, {1920, 0, 2560, 1400}, 1.0}};
    const auto first = passes(1);
    EXPECT_TRUE(has(first, "emit osu-focus true"));
    EXPECT_TRUE(has(first, "live position 4180,0"));  // 1920 + 2560 - 300
    EXPECT_EQ(sleep, 200u);
}

TEST_F(LoopTest, ForcedExclusiveHidesAllButWidgetsParkedElsewhere) {
    desk.monitor_list = {framework::Monitor{"A", {0, 0}, {1920, 1080}, {}, 1.0},
                         framework::Monitor{"B", {1920, 0}, {1920, 1080}, {}, 1.0}};
    layout->map["keys"] = WidgetCfg{true, 0, 0, std::string("B"), 0, 0};
    layout->map["chat"] = WidgetCfg{true, 0, 0, std::string("A"), 0, 0};
    layout->map["party"] = WidgetCfg{true, 0, 0, std::string("gone"), 0, 0};
    shell::FORCE_EXCLUSIVE = true;
    osu_up();
    to_snapshot();
    EXPECT_TRUE(OSU_EXCLUSIVE.load());
    EXPECT_EQ(EXCLUSIVE_SEEN_MS.load(), wall);
    EXPECT_EQ(reason_of("live"), "osu! is in exclusive fullscreen");
    EXPECT_EQ(reason_of("keys"), "shown");  // on the other monitor
    EXPECT_EQ(reason_of("chat"), "osu! is in exclusive fullscreen");  // on osu!'s monitor
    EXPECT_EQ(reason_of("party"), "osu! is in exclusive fullscreen");  // monitor not attached
    EXPECT_EQ(desk.windows["keys"]->position, (framework::PhysicalPosition{1920, 0}));
    // Another program in front: not exclusive, whatever the switch says.
    windows.foreground = OTHER;
    pass();
    EXPECT_FALSE(OSU_EXCLUSIVE.load());
}

TEST_F(LoopTest, SmallDriftIsUndoneAndADragBecomesTheLayout) {
    desk.monitor_list = {framework::Monitor{"A", {0, 0}, {1920, 1080}, {}, 1.0},
                         framework::Monitor{"B", {1920, 0}, {1920, 1080}, {}, 1.0}};
    osu_up();
    passes(2);
    live->position = {1618, 0};  // 2 px
    passes(1);                   // accepted once ...
    EXPECT_EQ(passes(1), (std::vector<std::string>{"live position 1620,0"}));  // ... and undone
    live->position = {100, 500};  // a drag onto the left third, middle
    passes(1);
    {
        std::lock_guard l(layout->lock);
        const auto& c = layout->map.at("live");
        EXPECT_DOUBLE_EQ(c.fx, 100.0 / 1920);
        EXPECT_DOUBLE_EQ(c.ax, 0);
        EXPECT_DOUBLE_EQ(c.fy, 550.0 / 1080);
        EXPECT_DOUBLE_EQ(c.ay, 0.5);
        EXPECT_FALSE(c.mon);
    }
    EXPECT_TRUE(saves.empty());
    passes(3);  // 600 ms
    EXPECT_TRUE(saves.empty());
    passes(1);  // more than 0.7 s after the drag
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_DOUBLE_EQ(saves[0].at("live").fx, 100.0 / 1920);
    // Onto the second monitor: its name becomes `mon`; back over osu!: it goes.
    live->position = {1920 + 1500, 900};
    passes(1);
    {
        std::lock_guard l(layout->lock);
        EXPECT_EQ(layout->map.at("live").mon, std::optional<std::string>("B"));
    }
    live->position = {500, 500};
    passes(1);
    std::lock_guard l(layout->lock);
    EXPECT_FALSE(layout->map.at("live").mon);
}

TEST_F(LoopTest, AMoveThatLandsAfterTheReadBackIsNoDrag) {
    live->moves_late = true;
    osu_up();
    passes(2);
    EXPECT_EQ(live->position.x, 1620);
    windows.windows = {top(500, OSU, 100, 50, 1280, 720)};  // the game window moved and shrank
    EXPECT_EQ(passes(1), (std::vector<std::string>{"live position 1080,50"}));
    // No drag read back and no move: only the tenth raised pass's on-top request.
    EXPECT_EQ(passes(10), (std::vector<std::string>{"live on_top 1"}));
    EXPECT_EQ(live->position.x, 1080);
    EXPECT_EQ(live->position.y, 50);
    std::lock_guard l(layout->lock);
    EXPECT_EQ(layout->map.at("live"), (WidgetCfg{true, 1, 0, std::nullopt, 1, 0}));
    EXPECT_TRUE(saves.empty());
}

// A busy window manager carries a move out only after the next pass has read the window: the spot
// it still reads is where the loop put it before, not one the player chose.
TEST_F(LoopTest, AMoveTheManagerCarriesOutPassesLaterIsNoDrag) {
    live->moves_late = true;
    osu_up();
    passes(3);
    ASSERT_EQ(live->position.x, 1620);
    live->late_reads = 3;
    windows.windows = {top(500, OSU, 100, 50, 1280, 720)};
    EXPECT_EQ(passes(1), (std::vector<std::string>{"live position 1080,50"}));
    passes(3);
    EXPECT_EQ(live->position.x, 1080);
    EXPECT_EQ(live->position.y, 50);
    {
        std::lock_guard l(layout->lock);
        EXPECT_EQ(layout->map.at("live"), (WidgetCfg{true, 1, 0, std::nullopt, 1, 0}));
    }
    passes(5);
    EXPECT_TRUE(saves.empty());
    // Once seen at its spot, a move is the player's again.
    live->position = {100, 500};
    passes(1);
    std::lock_guard l(layout->lock);
    EXPECT_DOUBLE_EQ(layout->map.at("live").fx, 0);
}

// Leaving editing, the manager lets the window go where its frame was while the loop's request
// waits for the window (a hidden window reads the spot asked for); shown there, it is placed again.
TEST_F(LoopTest, AWindowHandedBackByTheManagerIsPlacedNotRead) {
    osu_up();
    editing->store(true);
    passes(3);
    editing->store(false);
    EXPECT_TRUE(has(passes(1), "live unmanaged 1"));
    live->visible = false;  // held until the manager has let it go
    live->position = {1620, 0};
    passes(2);
    live->position = {1584, 1038};  // shown where the manager had it
    live->visible = true;
    EXPECT_TRUE(has(passes(1), "live position 1620,0"));
    passes(1);  // shown at its spot
    live->position = {1584, 1038};  // the manager, late, gives the frame's spot back once more
    EXPECT_TRUE(has(passes(1), "live position 1620,0"));
    passes(10);
    EXPECT_TRUE(saves.empty());
    std::lock_guard l(layout->lock);
    EXPECT_EQ(layout->map.at("live"), (WidgetCfg{true, 1, 0, std::nullopt, 1, 0}));
}

// Only from a spot the window was seen resting at can a move be the player's drag; a drift of
// under 3 px never is.
TEST(ReadBack, DragOnlyFromASpotTheWindowWasSeenAt) {
    struct Case {
        PlacedSpot placed;
        int x, y;
        ReadBack want;
    };
    const Case cases[] = {
        {{100, 200, true}, 100, 200, ReadBack::near},      {{100, 200, true}, 102, 198, ReadBack::near},
        {{100, 200, true}, 103, 200, ReadBack::dragged},   {{100, 200, true}, 100, 197, ReadBack::dragged},
        {{100, 200, false}, 102, 202, ReadBack::near},     {{100, 200, false}, 97, 200, ReadBack::manager},
        {{100, 200, false}, 1584, 1038, ReadBack::manager},
        {{std::numeric_limits<int>::min(), 0, true}, std::numeric_limits<int>::max(), 0, ReadBack::dragged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_back(c.placed, c.x, c.y), c.want)
            << c.placed.x << "," << c.placed.y << (c.placed.seen ? " seen" : "") << " -> " << c.x << "," << c.y;
}

TEST_F(LoopTest, SwitchingOffDestroysWithoutAVisibilityEvent) {
    osu_up();
    passes(2);
    {
        std::lock_guard l(layout->lock);
        layout->map["live"].enabled = false;
    }
    popped->labels.insert("live");
    const auto log = passes(1);
    EXPECT_EQ(log[0], "live destroy");
    EXPECT_FALSE(has(log, "live <- win-visible false"));
    EXPECT_FALSE(popped->labels.count("live"));
    // Switched on again: a new window is built and shown.
    {
        std::lock_guard l(layout->lock);
        layout->map["live"].enabled = true;
    }
    const auto again = passes(1);
    EXPECT_TRUE(has(again, "live build"));
    EXPECT_TRUE(has(again, "live show"));
}

TEST_F(LoopTest, PoppedWindowIsLeftWhereItIs) {
    osu_up();
    passes(2);
    popped->labels.insert("live");
    live->position = {10, 10};
    EXPECT_TRUE(passes(3).empty());
    popped->labels.erase("live");
    // Back to normal placement; the spot it was left at is not a drag.
    EXPECT_EQ(passes(1), (std::vector<std::string>{"live position 1620,0"}));
}

TEST_F(LoopTest, HideAllAndTheStudio) {
    osu_up();
    HIDE_ALL = true;
    shell::STUDIO_ON = true;
    to_snapshot();
    EXPECT_EQ(reason_of("live"), "hidden with Hide all");
    EXPECT_TRUE(snapshot()["muted"]);
    HIDE_ALL = false;
    desk.windows["hub"]->visible = true;
    to_snapshot();
    EXPECT_EQ(reason_of("live"), "the layout editor is open");
    // The studio lives in the hub: a hub hidden for ten passes ends it.
    desk.windows["hub"]->visible = false;
    passes(9);
    EXPECT_TRUE(shell::STUDIO_ON.load());
    passes(1);
    EXPECT_FALSE(shell::STUDIO_ON.load());
}

TEST_F(LoopTest, OverlayVisibilityRepeatsEveryTwentyFifthPass) {
    std::vector<std::string> log;
    for (int i = 0; i < 25; ++i) {
        auto more = passes(1);
        if (i < 24) {
            EXPECT_FALSE(has(more, "hub <- overlay-vis []")) << i;
        }
        log = more;
    }
    EXPECT_TRUE(has(log, "hub <- overlay-vis []"));  // pass 24, the 25th
    EXPECT_EQ(reason_of("elements"), "switched off");
}

TEST_F(LoopTest, ElementsWindowCoversTheAreaAndLingersAMinute) {
    osu_up(100, 50, 1280, 720);
    layout->map["pp"].enabled = true;
    const auto first = passes(1);
    EXPECT_TRUE(has(first, "elements build"));
    EXPECT_TRUE(has(first, "elements position 100,50"));
    EXPECT_TRUE(has(first, "elements size 1280x720"));
    EXPECT_TRUE(has(first, "elements ignore_cursor 1"));
    EXPECT_TRUE(has(first, "elements <- win-visible true"));
    EXPECT_TRUE(has(first, "hub <- overlay-vis [\"live\",\"elements\",\"pp\"]"));
    layout->map["pp"].enabled = false;
    const auto off = passes(1);
    EXPECT_TRUE(has(off, "elements hide"));
    now += 60s - 200ms;  // the pass itself waits 200 ms
    EXPECT_FALSE(has(passes(1), "elements destroy"));  // 60 s and no more is not enough
    now += 1s;
    EXPECT_TRUE(has(passes(1), "elements destroy"));
}

// Without a compositor the player is told once, on the notification overlay once it shows, and
// in the status list while it lasts; the elements window, over the whole game, shows only where
// the desktop can blend it or cut it to its shape.
TEST_F(LoopTest, ADesktopWithoutACompositorIsToldOnceAndTheElementsNeedAShape) {
    const std::string card = "emit notice-push {\"actions\":[],\"icon\":\"\xE2\x93\x98\",\"id\":\"no-compositor\","
                             "\"text\":\"\",\"title\":\"" + std::string(NO_COMPOSITOR_TEXT) + "\",\"ttl\":30000}";
    const auto told = [&](const std::vector<std::string>& log) { return std::count(log.begin(), log.end(), card); };
    osu_up();
    layout->map["pp"].enabled = true;
    to_snapshot();
    EXPECT_TRUE(snapshot()["desktop"].is_null());
    desk.desktop = {false, true};
    layout->map["notice"].enabled = false;
    std::vector<std::string> log = passes(10);
    EXPECT_EQ(told(log), 0);  // no card where the player would not see it
    EXPECT_EQ(snapshot()["desktop"], NO_COMPOSITOR_TEXT);
    EXPECT_EQ(reason_of("elements"), "shown");
    layout->map["notice"] = WidgetCfg{true, 1, 1, std::nullopt, 1, 1};
    log = passes(10);
    EXPECT_EQ(told(log), 0);  // its page is not up yet: it has reported no regions
    set_hit_regions("notice", false, {}, std::vector<framework::Rect>{});
    log = passes(30);
    EXPECT_EQ(told(log), 1);
    desk.desktop = {true, true};
    log = passes(10);
    EXPECT_TRUE(snapshot()["desktop"].is_null());
    // A view made without a compositor stays opaque: the overlay windows are made again, shown.
    for (const std::string label : {"live", "elements"}) {
        const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), label + " " + line) - log.begin(); };
        EXPECT_LT(at("destroy"), at("build")) << label;
        EXPECT_LT(at("build"), at("show")) << label;
        EXPECT_LT(at("show"), std::ptrdiff_t(log.size())) << label;
    }
    EXPECT_EQ(reason_of("live"), "shown");
    desk.desktop = {false, true};
    log = passes(10);
    EXPECT_EQ(told(log), 0);  // once for the program's life
    desk.desktop = {false, false};
    log = passes(10);
    EXPECT_EQ(reason_of("elements"), reason::no_see_through);
    EXPECT_TRUE(has(log, "elements hide"));
    EXPECT_EQ(reason_of("live"), "shown");  // an overlay that cannot be cut still shows
    std::lock_guard l(HIT_REGIONS.lock);
    HIT_REGIONS.list.clear();
}

TEST_F(LoopTest, PanelRaisedAfterFourPassesAndForgottenPanelHidden) {
    osu_up();
    shell::HUB_STATE = 0;  // overlay mode
    desk.windows["hub"]->visible = true;
    passes(3);
    EXPECT_EQ(passes(1), (std::vector<std::string>{"hub on_top 1", "hub focus"}));
    windows.foreground = OTHER;  // the player went to a browser
    const auto log = passes(1);
    EXPECT_TRUE(has(log, "hub hide"));
    EXPECT_TRUE(has(log, "show_hub_window_mode"));
}

TEST_F(LoopTest, OwnWindowTakingTheFocusEarlyGivesItBack) {
    osu_up();
    windows.foreground = SELF;
    pass();
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"activate 500"}));
    pass();
    EXPECT_EQ(windows.calls.size(), 1u);  // once
}

// The overlays over the game are out of the window manager's hands, and its windows again while
// the layout is edited, since it carries the drags.
TEST_F(LoopTest, OverlaysLeaveTheWindowManagerOutsideEditing) {
    osu_up();
    live->id = 0x500001;
    layout->map["pp"].enabled = true;
    const auto first = passes(1);
    // Before the first show, so the window manager never holds them.
    const auto at = [&first](const std::string& line) { return std::find(first.begin(), first.end(), line) - first.begin(); };
    EXPECT_LT(at("live unmanaged 1"), at("live show"));
    EXPECT_LT(at("elements unmanaged 1"), at("elements show"));
    EXPECT_TRUE(passes(3).empty());  // asked once

    editing->store(true);
    const auto editing_on = passes(1);
    EXPECT_TRUE(has(editing_on, "live unmanaged 0"));
    EXPECT_TRUE(has(editing_on, "elements unmanaged 0"));
    EXPECT_FALSE(has(editing_on, "live show"));  // the switch shows it again itself
    // Mapped again under the window manager, it is placed again rather than read back as dragged.
    live->position = {1617, 4};
    EXPECT_TRUE(has(passes(1), "live position 1620,0"));
    std::lock_guard l(layout->lock);
    EXPECT_DOUBLE_EQ(layout->map.at("live").fx, 1);
}

TEST_F(LoopTest, ADragReadBackBeforeLeavingEditingIsKept) {
    osu_up();
    editing->store(true);
    passes(2);
    EXPECT_FALSE(live->unmanaged);
    live->position = {100, 500};  // dragged, then Done at once
    editing->store(false);
    const auto log = passes(1);
    EXPECT_TRUE(has(log, "live unmanaged 1"));
    {
        std::lock_guard l(layout->lock);
        EXPECT_DOUBLE_EQ(layout->map.at("live").fx, 100.0 / 1920);
    }
    EXPECT_TRUE(has(passes(1), "live position 100,500"));  // placed at the spot it was dragged to
}

TEST_F(LoopTest, TheWishNamesTheShownOverlaysTheGameAndThePanel) {
    osu_up();
    live->id = 0x500001;
    desk.windows["hub"]->id = 0x600001;
    passes(1);
    ASSERT_FALSE(desk.wishes.empty());
    EXPECT_EQ(desk.wishes.back(), (StackWish{OSU, {0x500001}, 0}));
    // The panel up: the overlays go below it.
    shell::HUB_STATE = 0;
    desk.windows["hub"]->visible = true;
    passes(1);
    EXPECT_EQ(desk.wishes.back(), (StackWish{OSU, {0x500001}, 0x600001}));
    shell::HUB_STATE = 1;
    desk.windows["hub"]->visible = false;
    // While editing the window manager stacks them: nothing to keep.
    editing->store(true);
    passes(1);
    EXPECT_EQ(desk.wishes.back(), (StackWish{OSU, {}, 0}));
    editing->store(false);
    passes(1);
    EXPECT_EQ(desk.wishes.back(), (StackWish{OSU, {0x500001}, 0}));
    // Hidden (another program has the focus), and gone with the game.
    windows.foreground = OTHER;
    passes(3);
    EXPECT_EQ(desk.wishes.back(), (StackWish{OSU, {}, 0}));
    procs->list.clear();
    windows.windows.clear();
    now += 2s;
    passes(1);
    EXPECT_EQ(desk.wishes.back(), (StackWish{}));
}

TEST_F(LoopTest, AWindowMadeAgainIsKnownByItsNewId) {
    osu_up();
    live->id = 0x500001;
    passes(1);
    layout->map["live"].enabled = false;
    passes(1);
    EXPECT_TRUE(desk.wishes.back().overlays.empty());
    layout->map["live"].enabled = true;
    passes(1);  // a new window, out of the window manager's hands from the start
    const auto made = desk.windows.at("live");
    ASSERT_NE(made, live);
    EXPECT_TRUE(made->unmanaged);
    EXPECT_TRUE(desk.wishes.back().overlays.empty());  // no id to be had yet
    made->id = 0x700001;
    passes(1);
    EXPECT_EQ(desk.wishes.back().overlays, std::vector<std::uint64_t>{0x700001});
}

using platform::StackedWindow;
constexpr std::uint64_t GAME_FRAME = 0x100, GAME = 0x101, LIVE_ID = 0x500001, RUN_ID = 0x500002, HUB_FRAME = 0x200,
                        HUB = 0x201, BROWSER = 0x300;
const StackedWindow game_w{GAME_FRAME, GAME, OSU}, live_w{LIVE_ID, LIVE_ID, SELF}, run_w{RUN_ID, RUN_ID, SELF},
    hub_w{HUB_FRAME, HUB, SELF}, browser_w{BROWSER, BROWSER, OTHER}, support_w{0x10, 0x10, 0};

TEST(PlanRestack, RaisesOnlyWhenAnOverlayLiesUnderTheGameOrOverThePanel) {
    const StackWish over_game{OSU, {LIVE_ID, RUN_ID}, 0};
    const StackWish under_panel{OSU, {LIVE_ID, RUN_ID}, HUB};
    struct Case {
        const char* what;
        std::vector<StackedWindow> order;  // topmost first
        StackWish wish;
        std::optional<Restack> plan;
    };
    const std::vector<Case> cases = {
        {"above the game", {live_w, run_w, support_w, game_w}, over_game, std::nullopt},
        {"another program between them counts for nothing", {live_w, browser_w, run_w, game_w}, over_game, std::nullopt},
        {"the game raised over both", {game_w, live_w, run_w}, over_game, Restack{{LIVE_ID, RUN_ID}, 0}},
        {"the game raised between them: their order is kept", {run_w, game_w, live_w}, over_game,
         Restack{{RUN_ID, LIVE_ID}, 0}},
        {"an overlay not mapped yet is left out", {game_w, run_w}, over_game, Restack{{RUN_ID}, 0}},
        {"none mapped", {game_w, browser_w}, over_game, std::nullopt},
        {"no game window in the order", {browser_w, live_w}, over_game, std::nullopt},
        {"no game to keep over", {game_w, live_w}, StackWish{0, {LIVE_ID}, 0}, std::nullopt},
        {"nothing to keep", {game_w, live_w}, StackWish{OSU, {}, 0}, std::nullopt},
        {"the panel found by the window its frame holds", {live_w, run_w, hub_w, game_w}, under_panel,
         Restack{{LIVE_ID, RUN_ID}, HUB_FRAME}},
        {"already under the panel", {hub_w, live_w, run_w, game_w}, under_panel, std::nullopt},
        {"under the panel, under the game too: the panel covers the game", {hub_w, game_w, live_w}, under_panel,
         std::nullopt},
        {"one above the panel", {run_w, hub_w, live_w}, under_panel, Restack{{RUN_ID, LIVE_ID}, HUB_FRAME}},
        {"a panel not mapped: over the game", {game_w, live_w}, under_panel, Restack{{LIVE_ID}, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(plan_restack(c.order, c.wish), c.plan) << c.what;
}

TEST(StackKeeper, PutsTheOverlaysBackOverTheGameAfterEachRaise) {
    FakeWindows x;
    x.order = {live_w, run_w, game_w, browser_w};
    StackKeeper keeper;
    keeper.want(StackWish{OSU, {LIVE_ID, RUN_ID}, 0});
    std::vector<std::chrono::milliseconds> slept;
    x.changes = {
        [&] { x.order = {game_w, live_w, run_w, browser_w}; },  // the player clicked the game
        [&] { x.order = {browser_w, live_w, run_w, game_w}; },  // another program on top: theirs
        [&] { x.order = {run_w, game_w, live_w, browser_w}; },  // raised between them
    };
    EXPECT_THROW(keeper.run(x, [&](std::chrono::milliseconds ms) { slept.push_back(ms); }), std::runtime_error);
    EXPECT_EQ(x.calls, (std::vector<std::string>{"restack " + std::to_string(LIVE_ID) + " " + std::to_string(RUN_ID),
                                                 "restack " + std::to_string(RUN_ID) + " " + std::to_string(LIVE_ID)}));
    EXPECT_EQ(x.order.front(), run_w);
    // Each restack is followed by a pause before the next look.
    EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(50), std::chrono::milliseconds(50)}));
    EXPECT_EQ(x.waits, 4);
}

TEST(StackKeeper, LooksAtNothingWithoutOverlaysAndWakesOnAChangedWish) {
    FakeWindows x;
    x.order = {game_w, live_w};
    StackKeeper keeper;
    x.changes = {[&] {
                     keeper.want(StackWish{OSU, {LIVE_ID}, 0});
                     keeper.want(StackWish{OSU, {LIVE_ID}, 0});  // the same wish again wakes nothing
                 },
                 [] {}};
    EXPECT_THROW(keeper.run(x, [](std::chrono::milliseconds) {}), std::runtime_error);
    EXPECT_EQ(x.order_reads, 2);  // not before the wish held an overlay
    EXPECT_EQ(x.wakes, 1);
    EXPECT_EQ(x.calls, (std::vector<std::string>{"restack " + std::to_string(LIVE_ID)}));
}

}  // namespace
}  // namespace overlay
