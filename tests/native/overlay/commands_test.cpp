/*
 * Checks the commands that change the widget layout, the placement of a popped-out window, the
 * walk over a process tree, the processor and memory report, and the environment report. The
 * layout tests share a fixture with the default layout, a recording tray tick and a recording
 * saver, so they can tell a change in memory from a tick and from a write. The report tests have
 * no fixture and reset the process-wide tables and snapshots they depend on themselves.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "fakes.h"
#include "overlay/layout.h"
#include "overlay/layout_commands.h"
#include "overlay/loop.h"
#include "overlay/perf.h"
#include "overlay/status.h"

namespace overlay {
namespace {

using testing::FakeDesk;

// Keeps the values in the order they arrive, so a test sees a needless second tick as well as a
// wrong one.
struct Tick : shell::CheckItemPort {
    std::vector<bool> set;
    Status set_checked(bool on) override {
        set.push_back(on);
        return {};
    }
};

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        HIDE_ALL = false;
        sh.widget_cfg->map = default_widget_cfgs();
        notice = std::make_shared<Tick>();
        sh.tray_checks.emplace_back("notice", notice);
        // The map is recorded before the answer is given, so a save that fails still counts as one
        // that was asked for.
        save = [this](const shell::WidgetMap& m) -> std::optional<std::string> {
            saved.push_back(m);
            return failure;
        };
    }
    void TearDown() override { HIDE_ALL = false; }
    WidgetCfg cfg(const std::string& label) { return sh.widget_cfg->map.at(label); }

    shell::SharedState sh;
    std::shared_ptr<Tick> notice;
    std::vector<shell::WidgetMap> saved;
    std::optional<std::string> failure;  // what the next save answers
    Saver save;
};

// Only the exact lower-case "all" means the hide-all flag, and that flag is not part of the saved
// layout. "All" is looked up as a widget label, is not found, and neither changes the map nor
// causes a save.
TEST_F(CommandsTest, HideAllFlipsOnlyTheFlag) {
    toggle_widget(sh, "all", save);
    EXPECT_TRUE(HIDE_ALL.load());
    toggle_widget(sh, "all", save);
    EXPECT_FALSE(HIDE_ALL.load());
    EXPECT_TRUE(saved.empty());
    toggle_widget(sh, "All", save);  // an ordinary label, not in the map
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(sh.widget_cfg->map, default_widget_cfgs());
}

// A known label gets its new value, its tray tick and one save per call. The unknown "nope" must
// leave the count at 2.
TEST_F(CommandsTest, EnabledTicksTheTrayAndSaves) {
    set_widget_enabled(sh, "notice", false, save);
    EXPECT_FALSE(cfg("notice").enabled);
    EXPECT_EQ(notice->set, std::vector<bool>{false});
    ASSERT_EQ(saved.size(), 1u);
    toggle_widget(sh, "notice", save);
    EXPECT_TRUE(cfg("notice").enabled);
    EXPECT_EQ(notice->set, (std::vector<bool>{false, true}));
    set_widget_enabled(sh, "nope", true, save);
    EXPECT_EQ(saved.size(), 2u);
}

// The WidgetCfg fields read enabled, fx, fy, mon, ax, ay. Fractions and anchors are held to 0
// through 1, so 1.5 becomes 1, -0.2 becomes 0 and an anchor of 2.0 becomes 1.
TEST_F(CommandsTest, PositionIsClampedAndClearsTheMonitor) {
    sh.widget_cfg->map["live"].mon = "HDMI-1";
    set_widget_position(sh, "live", 1.5, -0.2, std::nullopt, std::nullopt, save);
    EXPECT_EQ(cfg("live"), (WidgetCfg{false, 1, 0, std::nullopt, 0, 0}));
    set_widget_position(sh, "live", 0.5, 0.5, 0.3, 2.0, save);
    EXPECT_EQ(cfg("live"), (WidgetCfg{false, 0.5, 0.5, std::nullopt, 0.3, 1}));
    EXPECT_EQ(saved.size(), 2u);
}

// Position, monitor and anchors go back to the defaults while enabled keeps its value. "foo" is in
// the map but has no default to return to, so it is neither changed nor saved.
TEST_F(CommandsTest, ResetKeepsTheSwitch) {
    sh.widget_cfg->map["run"] = WidgetCfg{false, 0.1, 0.2, std::string("DP-1"), 1, 1};
    sh.widget_cfg->map["foo"] = WidgetCfg{true, 0.1, 0.2, std::nullopt, 1, 1};
    reset_widget_position(sh, "run", save);
    EXPECT_EQ(cfg("run"), (WidgetCfg{false, 0.7809, 0.0083, std::nullopt, 0, 0}));
    reset_widget_position(sh, "foo", save);  // not a default label
    EXPECT_EQ(cfg("foo"), (WidgetCfg{true, 0.1, 0.2, std::nullopt, 1, 1}));
    EXPECT_EQ(saved.size(), 1u);
}

TEST_F(CommandsTest, SetOverlayCfgAppliesKnownLabelsAndAlwaysSaves) {
    set_overlay_cfg(sh, {}, save);
    EXPECT_EQ(saved.size(), 1u);
    set_overlay_cfg(sh,
                    {{"live", WidgetCfg{true, 2, 0.5, std::string("B"), 0.3, -1}},
                     {"foo", WidgetCfg{true, 0, 0, std::nullopt, 0, 0}},
                     {"notice", WidgetCfg{false, 0, 0, std::nullopt, 0, 0}}},
                    save);
    // The same clamping applies here (2 to 1, -1 to 0), but the monitor is kept, unlike in
    // set_widget_position.
    EXPECT_EQ(cfg("live"), (WidgetCfg{true, 1, 0.5, std::string("B"), 0.3, 0}));
    EXPECT_FALSE(sh.widget_cfg->map.count("foo"));
    EXPECT_EQ(notice->set, std::vector<bool>{false});
}

// The map is changed even when the write fails and is not rolled back; the caller learns of the
// failure only through the returned text.
TEST_F(CommandsTest, SetOverlayCfgAnswersAFailedWriteAndKeepsTheLayoutInMemory) {
    failure = "The layout could not be saved: disk full";
    EXPECT_EQ(set_overlay_cfg(sh, {{"live", WidgetCfg{true, 0.25, 0.5, std::nullopt, 0, 0}}}, save),
              failure);
    EXPECT_EQ(cfg("live"), (WidgetCfg{true, 0.25, 0.5, std::nullopt, 0, 0}));
    failure.reset();
    EXPECT_EQ(set_overlay_cfg(sh, {}, save), std::nullopt);
}

TEST_F(CommandsTest, GetOverlayCfgIsCompact) {
    // rfind from position 0 can match only at the very start, so a result of 0 means the text
    // begins with live, in this key order and without spaces.
    const std::string text = get_overlay_cfg(sh);
    EXPECT_EQ(text.rfind("{\"live\":{\"enabled\":false,\"fx\":0.8176,\"fy\":0.175,\"mon\":null,\"ax\":0.0,\"ay\":0.0}", 0),
              0u);
}

// For the 300x200 window, moving x from 1700 to 1612 puts the right edge at 1912, and moving y
// from 900 to 832 puts the bottom at 1032. At x -1000 the top centre is at -850, so the window is
// not moved, yet its label is still marked as popped.
TEST_F(CommandsTest, PopStatePullsTheBoxInsideTheWorkArea) {
    FakeDesk desk;
    auto w = desk.add("live");
    w->size = {300, 200};
    struct Case {
        int x, y;
        std::vector<std::string> moves;
    };
    const std::vector<Case> cases = {
        {1700, 100, {"live position 1612,100"}},
        {1700, 900, {"live position 1612,832"}},
        {100, 100, {}},
        {-1000, 100, {}},  // top-centre on no work area
    };
    for (const auto& c : cases) {
        w->position = {c.x, c.y};
        pop_state(sh, desk, "live", true);
        EXPECT_EQ(desk.log->take(), c.moves) << c.x << "," << c.y;
        EXPECT_TRUE(sh.popped_labels->labels.count("live"));
    }
    pop_state(sh, desk, "live", false);
    pop_state(sh, desk, "never", false);
    EXPECT_TRUE(sh.popped_labels->labels.empty());
}

// Process 4 is reachable through both 2 and 3 but is counted once. Excluding 5 also drops 6, which
// is reachable only through it. A root with no children in the map still counts itself.
TEST(ProcessTree, WalksChildrenOnceAndStopsAtExcluded) {
    const ChildrenMap children{{1, {2, 3}}, {2, {4}}, {3, {4, 5}}, {5, {6}}};
    EXPECT_EQ(collect_process_tree({1}, children, {}), (std::set<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(collect_process_tree({1}, children, {5}), (std::set<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(collect_process_tree({9, 9}, children, {}), (std::set<std::uint32_t>{9}));
    EXPECT_TRUE(collect_process_tree({}, children, {}).empty());
}

// Children of this test, started under other names (argv[0]), as tosu starts its overlay.
pid_t spawn_named(const char* name) {
    const pid_t pid = ::fork();
    // The second argument of execl becomes argv[0], the name the child runs under. If exec fails,
    // _exit ends the child at once, so it does not carry on as a second copy of the test run.
    if (pid == 0) {
        ::execl("/bin/sleep", name, "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

TEST(PerfUsage, GroupsRenamedChildProcesses) {
    reset_perf_table();
    const pid_t tosu = spawn_named("TOSU.EXE");
    const pid_t overlay = spawn_named("tosu-ingame-overlay");
    ASSERT_GT(tosu, 0);
    ASSERT_GT(overlay, 0);
    // Time for both children to get through exec; until then they are still copies of the test
    // under its own name.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PerfSources s;
    s.make_list = [] { return platform::make_process_list(); };
    s.own_pid = platform::current_process_id();
    s.processors = 4;
    s.private_bytes = platform::process_private_bytes;
    // Processor use needs two samples, so the first call only stores one and reports ready as
    // false with 0.0.
    const auto first = perf_usage(s);
    EXPECT_FALSE(first["ready"]);
    EXPECT_EQ(first["app"]["cpu"], 0.0);
    const auto second = perf_usage(s);
    EXPECT_TRUE(second["ready"]);
    ASSERT_TRUE(second["tosu"].is_object()) << second.dump();
    ASSERT_TRUE(second["overlay"].is_object()) << second.dump();
    EXPECT_GT(second["tosu"]["mem"].get<std::uint64_t>(), 0u);
    EXPECT_GT(second["app"]["mem"].get<std::uint64_t>(), second["tosu"]["mem"].get<std::uint64_t>());
    ::kill(tosu, SIGKILL);
    ::kill(overlay, SIGKILL);
    ::waitpid(tosu, nullptr, 0);
    ::waitpid(overlay, nullptr, 0);
    // Both children have been waited for, so no zombie entries are left, and a group without
    // processes is reported as null.
    const auto after = perf_usage(s);
    EXPECT_TRUE(after["tosu"].is_null()) << after.dump();
    EXPECT_TRUE(after["overlay"].is_null());
    EXPECT_TRUE(after["app"].is_object());
    reset_perf_table();
}

TEST(OverlayEnv, ReportsTheWatchTheSwitchAndTheSnapshot) {
    auto procs = std::make_shared<testing::Processes>();
    testing::FakeWindows windows;
    // A new watch for each report, so changes to the process and window lists are picked up.
    const auto make = [&] { return osu_watch_new(std::make_unique<testing::FakeProcessList>(procs), &windows); };
    {
        std::lock_guard l(STATUS_SNAPSHOT.lock);
        STATUS_SNAPSHOT.value = nullptr;
    }
    EXCLUSIVE_SEEN_MS = 0;
    auto env = overlay_env(make(), 1'000'000'000);
    EXPECT_EQ(env.size(), 10u);
    EXPECT_FALSE(env["running"]);
    EXPECT_TRUE(env["w"].is_null());
    EXPECT_TRUE(env["diag"].is_null());
    EXPECT_FALSE(env["exclusive_recent"]);

    procs->list = {testing::process(42, "C:\\osulazer\\osu!.exe")};
    windows.windows = {testing::top(1, 42, 0, 0, 1920, 1080)};
    windows.foreground = 42;
    {
        std::lock_guard l(STATUS_SNAPSHOT.lock);
        STATUS_SNAPSHOT.value = {{"focused", true}};
    }
    // Recent means less than 900,000 ms ago: 899,999 still counts and 900,000 does not. A time 5
    // ms in the future counts as recent too.
    const std::vector<std::pair<std::uint64_t, bool>> recent = {
        {1'000'000'000 - 899'999, true}, {1'000'000'000 - 900'000, false}, {1'000'000'000 + 5, true}};
    for (const auto& [seen, want] : recent) {
        EXCLUSIVE_SEEN_MS = seen;
        env = overlay_env(make(), 1'000'000'000);
        EXPECT_EQ(env["exclusive_recent"], want) << seen;
    }
    EXPECT_TRUE(env["running"]);
    EXPECT_TRUE(env["visible"]);
    EXPECT_FALSE(env["stable"]);
    EXPECT_TRUE(env["focused"]);
    EXPECT_EQ(env["w"], 1920);
    // Comparing with 1920 would also succeed for 1920.0, so the number's type is checked
    // separately.
    EXPECT_TRUE(env["w"].is_number_integer());
    EXPECT_EQ(env["diag"]["focused"], true);
    EXCLUSIVE_SEEN_MS = 0;
}

}  // namespace
}  // namespace overlay
