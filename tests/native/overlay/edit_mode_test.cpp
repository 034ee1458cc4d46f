/*
 * Runs edit mode from entering to leaving on a fake desk, and checks the order of window calls
 * through the log that desk keeps. set_edit_mode and set_backdrop take what they need from an
 * EditEnv: the desk, a source of osu! watches, a clock and two callbacks that here only write to
 * the log. They also work on process-wide flags, which is why the fixtures reset those on both
 * sides of a test. Further tests cover the small resize that makes a window repaint, and what a
 * pass of the visibility loop does to the backdrop, the editor bar and a window just shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "fakes.h"
#include "overlay/edit_mode.h"
#include "overlay/layout.h"
#include "overlay/loop.h"

namespace overlay {
namespace {

using namespace std::chrono_literals;
using testing::FakeDesk;
using testing::FakeOverlayWindow;
using testing::FakeProcessList;
using testing::FakeWindows;
using testing::Processes;
using testing::process;
using testing::top;
using Lines = std::vector<std::string>;

// Process ids. OTHER appears in no process or window list and serves only as a foreground process
// that is not osu!.
constexpr std::uint32_t OSU = 42, OTHER = 7;
// Both paths end in the same file name, so only the folder can tell the two editions apart.
constexpr const char* STABLE_EXE = "/home/p/.wine/drive_c/osu!/osu!.exe";
constexpr const char* LAZER_EXE = "/home/p/.local/share/osulazer/osu!.exe";
constexpr std::uint64_t WALL = 1'700'000'000'000;

// These flags outlive a test, so one left set would change what the next test's entry decides. The
// saved hub state has a lock of its own, held here until the function returns.
void reset_edit_state() {
    shell::reset_process_flags();
    EDIT_BACKDROP = false;
    EXCLUSIVE_SEEN_MS = 0;
    OSU_EXCLUSIVE = false;
    std::lock_guard lock(HUB_BEFORE_EDIT.lock);
    HUB_BEFORE_EDIT.saved.reset();
}

class EditModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_edit_state();
        shell::HUB_STATE = 1;  // window mode
        hub = desk.add("hub");
        // Entering saves the hub for later only if it is visible, so the fixture starts with one
        // that is.
        hub->visible = true;
        env.desk = &desk;
        env.editing = editing;
        // A new watch per call reads the lists as they are at that moment, so osu_up or osu_gone
        // between two commands takes effect on the next one.
        env.fresh_watch = [this] {
            return osu_watch_new(std::make_unique<FakeProcessList>(procs), &windows, [this] { return now; });
        };
        env.wall_ms = [this] { return wall; };
        // Only logged and not delayed, so its place in the log tells when the refocus was asked
        // for, not when it would happen.
        env.refocus_osu_later = [this] { desk.log->add("refocus_osu_later"); };
        env.open_app_window = [this] { desk.log->add("open_app_window"); };
    }
    void TearDown() override { reset_edit_state(); }

    // The unrelated process comes first in the list, so osu! has to be found by its path and not
    // by its place.
    void osu_up(const char* exe, int x = 0, int y = 0, int w = 1920, int h = 1080) {
        procs->list = {process(10, "/usr/bin/bash"), process(OSU, exe)};
        windows.windows = {top(500, OSU, x, y, w, h)};
        windows.foreground = OSU;
    }
    // The foreground id stays at OSU; with neither process nor window there is nothing left for it
    // to point at.
    void osu_gone() {
        procs->list = {process(10, "/usr/bin/bash")};
        windows.windows.clear();
    }
    // The editor bar's configured size once the page has laid it out.
    void bar_exists() { desk.add("editbar")->size = {1460, 112}; }
    // Reading the log also empties it, so the lines returned by enter or leave belong to that one
    // call, provided nothing was logged before it.
    Lines enter() {
        set_edit_mode(env, true);
        return desk.log->take();
    }
    Lines leave() {
        set_edit_mode(env, false);
        return desk.log->take();
    }
    static bool has(const Lines& log, const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    static long count(const Lines& log, const std::string& line) { return std::count(log.begin(), log.end(), line); }

    FakeDesk desk;
    FakeWindows windows;
    std::shared_ptr<Processes> procs = std::make_shared<Processes>();
    // The same flag that env holds, so a test can read what a command has set.
    std::shared_ptr<std::atomic<bool>> editing = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<FakeOverlayWindow> hub;
    std::chrono::steady_clock::time_point now{std::chrono::hours(10)};
    std::uint64_t wall = WALL;
    EditEnv env;
};

TEST_F(EditModeTest, StableGetsTheBackdropOverItsMonitorBeforeTheBar) {
    desk.monitor_list = {framework::Monitor{"left", {0, 0}, {1920, 1080}, {0, 0, 1920, 1040}, 1.0},
                         framework::Monitor{"right", {1920, 0}, {2560, 1440}, {1920, 0, 2560, 1400}, 1.0}};
    // The window spans x 2000 to 3279, inside the right monitor (1920 to 4479). The backdrop must
    // therefore cover that monitor and not the primary one, while the guides cover only the
    // window.
    osu_up(STABLE_EXE, 2000, 100, 1280, 1024);
    bar_exists();
    EXPECT_EQ(enter(), (Lines{
                           "backdrop build",
                           "backdrop position 1920,0",
                           "backdrop size 2560x1441",  // a row past the monitor: not taken for fullscreen
                           "backdrop show",
                           "backdrop focus",
                           "editbar position 1910,112",  // 2000 + (1280 - 1460) / 2, 100 + 12
                           "editbar show",
                           "editbar on_top 1",
                           "guides build",
                           "guides position 2000,100",
                           "guides size 1280x1024",
                           "guides unmanaged 1",
                           "guides ignore_cursor 1",
                           "guides show",
                           "hub hide",
                           "emit edit-mode true",
                       }));
    EXPECT_TRUE(editing->load());
    EXPECT_TRUE(EDIT_BACKDROP.load());
    EXPECT_TRUE(shell::BACKDROP_ON.load());
}

// Without a backdrop the keyboard is handed back after the guides are shown and again after the
// hub is hidden, as either step may take the focus. The bar stands at (1920 - 1460) / 2 = 230.
TEST_F(EditModeTest, WindowedLazerHasNoBackdropAndGetsTheKeyboardBackTwice) {
    osu_up(LAZER_EXE);
    bar_exists();
    EXPECT_EQ(enter(), (Lines{
                           "editbar position 230,12",
                           "editbar show",
                           "editbar on_top 1",
                           "guides build",
                           "guides position 0,0",
                           "guides size 1920x1080",
                           "guides unmanaged 1",
                           "guides ignore_cursor 1",
                           "guides show",
                           "refocus_osu_later",
                           "hub hide",
                           "refocus_osu_later",
                           "emit edit-mode true",
                       }));
    EXPECT_FALSE(EDIT_BACKDROP.load());
    EXPECT_FALSE(shell::BACKDROP_ON.load());
}

struct BackdropCase {
    const char* name;
    const char* exe;            // nullptr: osu! is not running
    std::int64_t seen_ago_ms;   // how long ago exclusive fullscreen was seen; 0: never
    bool force;
    bool exclusive_now;
    std::uint64_t wall;         // 0: the clock reads before 1970
    bool backdrop;
};

class BackdropChoice : public EditModeTest, public ::testing::WithParamInterface<BackdropCase> {};

TEST_P(BackdropChoice, Decides) {
    const auto& c = GetParam();
    // Without a path both lists stay empty, so osu! counts as not running whatever the flags below
    // say.
    if (c.exe) osu_up(c.exe);
    shell::FORCE_EXCLUSIVE = c.force;
    windows.exclusive = c.exclusive_now;
    wall = c.wall;
    // Counted from WALL and not from the case's own clock. A negative value gives a time after
    // WALL, and with the clock at 0 the stored time also lies in the future; both must count as
    // recent.
    if (c.seen_ago_ms != 0) EXCLUSIVE_SEEN_MS = std::uint64_t(std::int64_t(WALL) - c.seen_ago_ms);
    const Lines log = enter();
    EXPECT_EQ(has(log, "backdrop show"), c.backdrop);
    EXPECT_EQ(EDIT_BACKDROP.load(), c.backdrop);
    EXPECT_EQ(shell::BACKDROP_ON.load(), c.backdrop);
    // Without the backdrop osu! keeps the keyboard; with it, the backdrop has it.
    EXPECT_EQ(count(log, "refocus_osu_later"), c.backdrop ? 0 : 2);
}

// The backdrop goes up when osu! is running and one of these holds: it is stable, exclusive
// fullscreen is forced or active now, or it was seen less than 900,000 ms ago. A running osu! is
// required in all cases, as the last row shows. The function at the end names the cases;
// GoogleTest wants such names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EditMode, BackdropChoice,
    ::testing::Values(BackdropCase{"stable", STABLE_EXE, 0, false, false, WALL, true},
                      BackdropCase{"lazer_windowed", LAZER_EXE, 0, false, false, WALL, false},
                      BackdropCase{"lazer_forced", LAZER_EXE, 0, true, false, WALL, true},
                      BackdropCase{"seen_899999_ms_ago", LAZER_EXE, 899999, false, false, WALL, true},
                      BackdropCase{"seen_900000_ms_ago", LAZER_EXE, 900000, false, false, WALL, false},
                      BackdropCase{"seen_900000_ms_ago_exclusive_now", LAZER_EXE, 900000, false, true, WALL,
                                   true},
                      BackdropCase{"exclusive_now_never_seen", LAZER_EXE, 0, false, true, WALL, true},
                      BackdropCase{"seen_in_the_future", LAZER_EXE, -5000, false, false, WALL, true},
                      BackdropCase{"clock_before_1970", LAZER_EXE, 3'600'000, false, false, 0, true},
                      BackdropCase{"not_running_forced", nullptr, 0, true, true, WALL, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct BarCase {
    int monitor_w;
    // For the 1460 wide bar this is (monitor_w - 1460) / 2. A width of 1459 gives -1 / 2 = 0,
    // where rounding down would give -1.
    int bar_x;
};

class BarPlacement : public EditModeTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarPlacement, CentredOnThePrimaryMonitorWithoutOsu) {
    // The work area is a deliberately different 100x100, so using it in place of the whole monitor
    // would show in both the bar's place and the guides' size.
    desk.monitor_list = {
        framework::Monitor{"one", {0, 0}, {std::uint32_t(GetParam().monitor_w), 1024}, {0, 0, 100, 100}, 1.0}};
    bar_exists();
    const Lines log = enter();
    EXPECT_TRUE(has(log, "editbar position " + std::to_string(GetParam().bar_x) + ",12"));
    EXPECT_TRUE(has(log, "guides size " + std::to_string(GetParam().monitor_w) + "x1024"));
    EXPECT_FALSE(has(log, "backdrop show"));
}

// The division goes toward zero: a bar wider than the area starts left of it.
INSTANTIATE_TEST_SUITE_P(EditMode, BarPlacement, ::testing::Values(BarCase{1920, 230}, BarCase{1280, -90},
                                                                   BarCase{1461, 0}, BarCase{1459, 0}));

// With neither an osu! window nor a monitor there is no rectangle to place anything in. The
// position and size calls are left out, but the windows are shown all the same and the rest of the
// sequence still runs.
TEST_F(EditModeTest, WithoutAnyAreaTheBarAndGuidesShowWhereTheyAre) {
    desk.monitor_list.clear();
    bar_exists();
    EXPECT_EQ(enter(), (Lines{
                           "editbar show",
                           "editbar on_top 1",
                           "guides build",
                           "guides unmanaged 1",
                           "guides ignore_cursor 1",
                           "guides show",
                           "refocus_osu_later",
                           "hub hide",
                           "refocus_osu_later",
                           "emit edit-mode true",
                       }));
}

// EDIT_BACKDROP says that entering decided on a backdrop, BACKDROP_ON that one is really up. When
// no window can be built the two differ, and edit mode is entered regardless.
TEST_F(EditModeTest, WindowsWithoutAConfigurationEntryAreSkipped) {
    osu_up(STABLE_EXE);
    desk.can_build = false;
    EXPECT_EQ(enter(), (Lines{"hub hide", "emit edit-mode true"}));
    EXPECT_TRUE(EDIT_BACKDROP.load());  // it was wanted; leaving refocuses osu! all the same
    EXPECT_FALSE(shell::BACKDROP_ON.load());
    EXPECT_TRUE(editing->load());
}

// The first entry hid the hub, so the second finds it hidden and replaces the saved state with
// nothing. The hide call itself is repeated, since it does not depend on the hub being visible.
TEST_F(EditModeTest, EnteringTwiceKeepsTheBackdropAndForgetsTheHub) {
    osu_up(STABLE_EXE);
    enter();
    const Lines second = enter();
    EXPECT_FALSE(has(second, "backdrop show"));
    EXPECT_FALSE(has(second, "refocus_osu_later"));  // the backdrop from the first entry is still up
    EXPECT_TRUE(has(second, "hub hide"));
    {
        std::lock_guard lock(HUB_BEFORE_EDIT.lock);
        EXPECT_FALSE(HUB_BEFORE_EDIT.saved.has_value());
    }
    osu_gone();
    EXPECT_FALSE(has(leave(), "open_app_window"));
}

TEST_F(EditModeTest, LeavingWithoutEnteringHidesWhatExistsAndCreatesNothing) {
    desk.add("guides")->visible = true;
    desk.add("backdrop")->visible = true;
    // Set by hand to match the visible backdrop, because no set_backdrop call has run; leaving
    // must clear it.
    shell::BACKDROP_ON = true;
    // No line for the editor bar: it does not exist, and leaving does not build it just to hide
    // it. There is no refocus either, as no entry had decided on a backdrop.
    EXPECT_EQ(leave(), (Lines{"guides hide", "backdrop hide", "emit edit-mode false"}));
    EXPECT_FALSE(shell::BACKDROP_ON.load());
    EXPECT_FALSE(editing->load());
}

TEST_F(EditModeTest, LeavingStableHidesEverythingAndGivesOsuTheKeyboard) {
    osu_up(STABLE_EXE);
    bar_exists();
    enter();
    // The keyboard goes back to osu! only after the backdrop is hidden, since until then the
    // backdrop holds it. The event for the pages comes last, when the windows have already
    // changed.
    EXPECT_EQ(leave(), (Lines{
                           "editbar hide",
                           "guides hide",
                           "backdrop hide",
                           "refocus_osu_later",
                           "emit edit-mode false",
                       }));
    EXPECT_FALSE(EDIT_BACKDROP.load());
    EXPECT_FALSE(shell::BACKDROP_ON.load());
}

// Entering windowed lazer leaves EDIT_BACKDROP off, and a later set_backdrop does not turn it on.
// Leaving still hides the backdrop because it is up, but asks for a refocus only when the entry
// itself had decided on one.
TEST_F(EditModeTest, BackdropAskedForDuringEditingGoesWithoutARefocus) {
    osu_up(LAZER_EXE);
    enter();
    set_backdrop(env, true);
    EXPECT_TRUE(has(desk.log->take(), "backdrop show"));
    const Lines log = leave();
    EXPECT_TRUE(has(log, "backdrop hide"));
    EXPECT_FALSE(has(log, "refocus_osu_later"));
    EXPECT_FALSE(shell::BACKDROP_ON.load());
}

struct HubCase {
    const char* name;
    bool hub_visible;
    bool window_mode;
    bool backdrop;       // entering put the backdrop up
    bool osu_at_leave;   // osu!'s window is there when editing ends
    bool reopened;
};

class HubAfterEditing : public EditModeTest, public ::testing::WithParamInterface<HubCase> {};

TEST_P(HubAfterEditing, ComesBackOnlyWhereItBelongs) {
    const auto& c = GetParam();
    hub->visible = c.hub_visible;
    // 1 is the window mode and 0 the panel that sits over osu!.
    shell::HUB_STATE = c.window_mode ? 1 : 0;
    osu_up(LAZER_EXE);
    // Forcing exclusive fullscreen is what makes a lazer entry raise the backdrop, so the case can
    // choose it without changing the edition.
    shell::FORCE_EXCLUSIVE = c.backdrop;
    enter();
    if (!c.osu_at_leave) osu_gone();
    EXPECT_EQ(has(leave(), "open_app_window"), c.reopened);
    // Leaving uses up the saved state in all cases, whether or not the hub is reopened. Otherwise
    // a later leave could act on an old record.
    std::lock_guard lock(HUB_BEFORE_EDIT.lock);
    EXPECT_FALSE(HUB_BEFORE_EDIT.saved.has_value());
}

// A hub in window mode comes back whether or not osu! is still there, while a panel comes back
// only when osu! is gone. Neither returns if entering had put the backdrop up, and a hub that was
// hidden before editing stays hidden.
INSTANTIATE_TEST_SUITE_P(EditMode, HubAfterEditing,
                         ::testing::Values(HubCase{"window", true, true, false, true, true},
                                           HubCase{"window_osu_gone", true, true, false, false, true},
                                           HubCase{"window_under_backdrop", true, true, true, true, false},
                                           HubCase{"panel_over_osu", true, false, false, true, false},
                                           HubCase{"panel_osu_gone", true, false, false, false, true},
                                           HubCase{"panel_under_backdrop_osu_gone", true, false, true, false, false},
                                           HubCase{"hidden", false, true, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditModeTest, NoHubWindowSavesNothing) {
    desk.windows.erase("hub");
    const Lines log = enter();
    // The second refocus of a normal entry belongs to hiding the hub and falls away with it.
    EXPECT_EQ(count(log, "refocus_osu_later"), 1);  // after the guides only
    {
        std::lock_guard lock(HUB_BEFORE_EDIT.lock);
        EXPECT_FALSE(HUB_BEFORE_EDIT.saved.has_value());
    }
    EXPECT_FALSE(has(leave(), "open_app_window"));
}

// The choice goes from the monitor under osu!'s window to the primary one, and then to no
// placement at all. The height is again one row more than the monitor, 900 + 1. The second call
// builds nothing, as the window from the first is reused.
TEST_F(EditModeTest, BackdropFallsBackToThePrimaryMonitorThenToItsLastPlace) {
    desk.monitor_list = {framework::Monitor{"main", {100, 50}, {1600, 900}, {100, 50, 1600, 860}, 1.0}};
    osu_up(LAZER_EXE, 5000, 5000, 800, 600);  // outside every monitor
    set_backdrop(env, true);
    EXPECT_EQ(desk.log->take(), (Lines{"backdrop build", "backdrop position 100,50", "backdrop size 1600x901",
                                       "backdrop show", "backdrop focus"}));
    desk.monitor_list.clear();
    set_backdrop(env, true);
    EXPECT_EQ(desk.log->take(), (Lines{"backdrop show", "backdrop focus"}));
    EXPECT_TRUE(shell::BACKDROP_ON.load());
    set_backdrop(env, false);
    EXPECT_EQ(desk.log->take(), (Lines{"backdrop hide"}));
    EXPECT_FALSE(shell::BACKDROP_ON.load());
}

TEST_F(EditModeTest, BackdropThatCannotBeMadeLeavesTheFlagOff) {
    // Turned on first, so the test shows the flag being cleared and not merely never set.
    shell::BACKDROP_ON = true;
    desk.can_build = false;
    set_backdrop(env, true);
    EXPECT_TRUE(desk.log->take().empty());
    EXPECT_FALSE(shell::BACKDROP_ON.load());
}

// One call holds the others back until it has run its whole sequence.
TEST_F(EditModeTest, EditCommandsRunOneAtATime) {
    osu_up(LAZER_EXE);
    std::mutex m;
    std::condition_variable cv;
    // Both are read and written under m; cv only announces that one of them has changed.
    bool inside = false, release = false;
    // The callback is a stopping point inside set_edit_mode: the first refocus, after the guides,
    // blocks until release. The second, after the hub is hidden, finds inside already set and
    // returns, so the sequence can finish.
    env.refocus_osu_later = [&] {
        desk.log->add("refocus_osu_later");
        std::unique_lock lock(m);
        if (inside) return;  // only the first refocus waits
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    std::thread first([&] { set_edit_mode(env, true); });
    {
        std::unique_lock lock(m);
        // From here the first command is known to be halfway through; starting the second any
        // earlier would leave their order to chance.
        ASSERT_TRUE(cv.wait_for(lock, 30s, [&] { return inside; }));
    }
    // The second command has its own copy of the environment, so the holding back has to work
    // between different EditEnv objects.
    EditEnv other = env;
    std::thread second([&] { set_backdrop(other, true); });
    std::this_thread::sleep_for(100ms);  // room for the second call to slip in, were it not held back
    {
        std::lock_guard lock(m);
        // Changed under m so the waiting callback cannot miss it between testing its condition and
        // going to sleep.
        release = true;
    }
    cv.notify_all();
    // Both threads must have ended before the log is read, or lines could still be missing from
    // it.
    first.join();
    second.join();
    const Lines log = desk.log->take();
    const auto entered = std::find(log.begin(), log.end(), "emit edit-mode true");
    const auto shown = std::find(log.begin(), log.end(), "backdrop show");
    ASSERT_NE(entered, log.end());
    ASSERT_NE(shown, log.end());
    // The event is the last step of entering. A backdrop shown before it would mean the second
    // command ran inside the first one's sequence.
    EXPECT_LT(entered, shown);
}

// A window whose size requests reach it only when the test says so, as when the window manager
// has not answered yet.
class LaggingWindow : public FakeOverlayWindow {
public:
    using FakeOverlayWindow::FakeOverlayWindow;
    bool fail_size_read = false;
    bool lagging = false;
    // The size the window really has, as opposed to the size last asked for; outer_size answers
    // with this one.
    framework::PhysicalSize applied{300, 200};
    // The request reaches the log through the base class in either case. While lagging it leaves
    // applied untouched, so a later read still gives the old size.
    Status set_size(int w, int h) override {
        if (!lagging) applied = {std::uint32_t(w), std::uint32_t(h)};
        return FakeOverlayWindow::set_size(w, h);
    }
    Result<framework::PhysicalSize> outer_size() override {
        if (fail_size_read) return framework::fail("gone");
        return applied;
    }
};

class NudgeTest : public ::testing::Test {
protected:
    std::shared_ptr<testing::Log> log = std::make_shared<testing::Log>();
    LaggingWindow window{"live", log};
    std::vector<long> sleeps;
    std::function<void()> during_second_sleep;
    // Records the waits without sleeping, so the tests take no real time. The second wait lies
    // between the widening and the undoing, and its hook lets a test change the window at exactly
    // that point.
    Sleeper sleeper() {
        return [this](std::chrono::milliseconds ms) {
            sleeps.push_back(long(ms.count()));
            if (sleeps.size() == 2 && during_second_sleep) during_second_sleep();
        };
    }
};

// The sequence is: wait 140 ms, read the size, ask for one pixel more, wait 30 ms, read again and
// go back. For 300x200 that means 301x200 and then 300x200.
TEST_F(NudgeTest, OnePixelWiderAndBack) {
    nudge_window_repaint(window, sleeper());
    EXPECT_EQ(sleeps, (std::vector<long>{140, 30}));
    EXPECT_EQ(log->take(), (Lines{"live size 301x200", "live size 300x200"}));
}

// After the second wait the size is 420x260, neither the nudged nor the original one. Somebody
// else has resized the window, and going back to 300x200 would undo that.
TEST_F(NudgeTest, APageFitInBetweenStays) {
    during_second_sleep = [this] { window.applied = {420, 260}; };
    nudge_window_repaint(window, sleeper());
    EXPECT_EQ(log->take(), (Lines{"live size 301x200"}));
}

// The second read still gives 300x200, as if nothing had happened. The way back must be requested
// anyway, because the pending 301 could take effect later and stay.
TEST_F(NudgeTest, ANudgeNotYetAppliedIsStillUndone) {
    window.lagging = true;
    nudge_window_repaint(window, sleeper());
    EXPECT_EQ(log->take(), (Lines{"live size 301x200", "live size 300x200"}));
}

// Without a size there is nothing to add a pixel to, so it stops after the first wait and makes no
// request.
TEST_F(NudgeTest, ASizeThatCannotBeReadEndsIt) {
    window.fail_size_read = true;
    nudge_window_repaint(window, sleeper());
    EXPECT_TRUE(log->take().empty());
    EXPECT_EQ(sleeps, (std::vector<long>{140}));
}

// The visibility loop's part in edit mode: the backdrop switch-off, the editor bar and the nudge.
class EditLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_edit_state();
        HIDE_ALL = false;
        HUB_OPEN = false;
        auto map = default_widget_cfgs();
        // Everything but live is switched off, so few other windows can add lines to the log.
        for (auto& [label, cfg] : map) cfg.enabled = false;
        map["live"] = WidgetCfg{true, 0, 0, std::nullopt, 0, 0};
        layout->map = map;
        desk.add("hub");
        bar = desk.add("editbar");
        procs->list = {process(OSU, LAZER_EXE)};
        windows.windows = {top(500, OSU, 0, 0, 1920, 1080)};
        windows.foreground = OSU;
    }
    void TearDown() override { reset_edit_state(); }
    OverlayLoop& loop() {
        // Made on first use and then kept: what the loop remembers between passes is what keeps it
        // from repeating a show or a hide.
        if (!loop_) {
            LoopInputs in;
            in.desk = &desk;
            in.watch = osu_watch_new(std::make_unique<FakeProcessList>(procs), &windows, [this] { return now; });
            in.windows = &windows;
            in.layout = layout;
            in.editing = editing;
            in.popped = std::make_shared<shell::LockedLabels>();
            in.stream = std::make_shared<shell::StreamState>();
            in.clock = [this] { return now; };
            in.wall_ms = [] { return WALL; };
            // Records the window without resizing it. The extra line goes into the same log as the
            // window calls, so a test can check where in the sequence the nudge was started.
            in.start_nudge = [this](std::shared_ptr<OverlayWindow> w) {
                nudged.push_back(w);
                desk.log->add("nudge");
            };
            loop_ = std::make_unique<OverlayLoop>(std::move(in));
        }
        return *loop_;
    }
    Lines pass() {
        // The loop sees only this clock, so twelve passes stand for 2.4 seconds without any
        // waiting.
        now += 200ms;
        loop().pass();
        return desk.log->take();
    }
    static bool has(const Lines& log, const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    FakeDesk desk;
    FakeWindows windows;
    std::shared_ptr<Processes> procs = std::make_shared<Processes>();
    std::shared_ptr<shell::LockedWidgetMap> layout = std::make_shared<shell::LockedWidgetMap>();
    std::shared_ptr<std::atomic<bool>> editing = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<FakeOverlayWindow> bar;
    std::vector<std::shared_ptr<OverlayWindow>> nudged;
    std::chrono::steady_clock::time_point now{std::chrono::hours(10)};
    std::unique_ptr<OverlayLoop> loop_;
};

// Raised while editing is off, the backdrop has no edit session to end it, so the loop does. It
// also clears BACKDROP_ON, which is why the next pass finds nothing to hide.
TEST_F(EditLoopTest, ABackdropOutsideEditModeLastsUntilTheNextPass) {
    auto backdrop = desk.add("backdrop");
    EditEnv env;
    env.desk = &desk;
    env.editing = editing;
    set_backdrop(env, true);
    EXPECT_TRUE(shell::BACKDROP_ON.load());
    EXPECT_TRUE(backdrop->visible.load());
    desk.log->take();
    EXPECT_TRUE(has(pass(), "backdrop hide"));
    EXPECT_FALSE(shell::BACKDROP_ON.load());
    EXPECT_FALSE(has(pass(), "backdrop hide"));  // once, not on every pass
}

// The loop's pass may fall anywhere while edit mode is being entered.
TEST_F(EditLoopTest, APassWhileTheBackdropComesUpLeavesItUp) {
    procs->list = {process(OSU, STABLE_EXE)};
    EditEnv env;
    env.desk = &desk;
    env.editing = editing;
    bool passed = false;
    // Used as a hook: entering asks for a watch again once the backdrop is up, and the first such
    // request runs a full loop pass at that point. A pass that still took edit mode to be off
    // would hide the new backdrop, as in the test above.
    env.fresh_watch = [&] {
        if (shell::BACKDROP_ON.load() && !passed) {
            passed = true;
            pass();
        }
        return osu_watch_new(std::make_unique<FakeProcessList>(procs), &windows, [this] { return now; });
    };
    set_edit_mode(env, true);
    // Without this the checks below would also hold if the hook had never found its moment.
    ASSERT_TRUE(passed);
    EXPECT_TRUE(shell::BACKDROP_ON.load());
    EXPECT_TRUE(desk.windows.at("backdrop")->visible.load());
}

TEST_F(EditLoopTest, ABackdropInEditModeStays) {
    desk.add("backdrop")->visible = true;
    // The same state that the loop clears up outside edit mode; only the editing flag differs.
    shell::BACKDROP_ON = true;
    *editing = true;
    EXPECT_FALSE(has(pass(), "backdrop hide"));
    EXPECT_TRUE(shell::BACKDROP_ON.load());
}

TEST_F(EditLoopTest, TheEditorBarFollowsTheFocusAndExclusiveFullscreen) {
    *editing = true;
    EXPECT_TRUE(has(pass(), "editbar show"));
    EXPECT_FALSE(has(pass(), "editbar show"));  // already up: nothing more
    windows.foreground = OTHER;
    EXPECT_TRUE(has(pass(), "editbar hide"));  // at once, no grace for the bar
    EXPECT_FALSE(has(pass(), "editbar hide"));
    windows.foreground = OSU;
    EXPECT_TRUE(has(pass(), "editbar show"));
    // osu! has the focus again by now, so the bar can be hidden only because of the forced
    // exclusive mode.
    shell::FORCE_EXCLUSIVE = true;
    EXPECT_TRUE(has(pass(), "editbar hide"));
}

TEST_F(EditLoopTest, OutsideEditModeTheBarIsLeftAlone) {
    // A visible bar with the focus elsewhere is just what a pass would hide in edit mode, so
    // leaving it alone here is due to the flag.
    bar->visible = true;
    windows.foreground = OTHER;
    for (int i = 0; i < 3; ++i) {
        const Lines log = pass();
        EXPECT_FALSE(has(log, "editbar hide"));
        EXPECT_FALSE(has(log, "editbar show"));
    }
    // From here on the loop would want the bar up, with edit mode on and osu! in front, but the
    // window is gone. Building it is left to entering edit mode.
    desk.windows.erase("editbar");
    *editing = true;
    windows.foreground = OSU;
    EXPECT_FALSE(has(pass(), "editbar build"));  // a missing bar is not made here
}

TEST_F(EditLoopTest, AWindowJustShownIsNudgedOnce) {
    const Lines first = pass();
    // The nudge has to follow the page's shown event directly, hence the look at the very next log
    // line. The check on shown + 1 comes first because that line might not exist.
    const auto shown = std::find(first.begin(), first.end(), "live <- ov-shown null");
    ASSERT_NE(shown, first.end());
    ASSERT_NE(shown + 1, first.end());
    EXPECT_EQ(*(shown + 1), "nudge");
    ASSERT_EQ(nudged.size(), 1u);
    EXPECT_EQ(nudged[0], desk.windows.at("live"));
    for (int i = 0; i < 12; ++i) pass();  // re-asserts on the 10th pass do not nudge
    EXPECT_EQ(nudged.size(), 1u);
    // The elements window is never nudged.
    {
        std::lock_guard lock(layout->lock);
        // Enabling pp brings up the window called elements, so this is a first show like live's,
        // but one that must not add a nudge.
        layout->map["pp"].enabled = true;
    }
    EXPECT_TRUE(has(pass(), "elements show"));
    EXPECT_EQ(nudged.size(), 1u);
}

}  // namespace
}  // namespace overlay
