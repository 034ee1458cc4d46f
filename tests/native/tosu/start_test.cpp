// Starting and stopping tosu as ordered calls to recording fakes.
#include "tosu/start.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>

#include "temp_folder.h"
#include "tosu/start_hooks.h"
#include "tosu/settings.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tosu_test::TempFolder;

namespace {

// Replaces each hook with a fake that reads the fields below, while tosu.json stays a real file in
// a temporary folder. Hooks that act or search leave a line in calls, so a test can compare the
// whole order. The clock, the process list, the start times and the marker path answer silently
// and do not show up there.
class TosuStart : public ::testing::Test {
  protected:
    // The lambdas hold this and look at the fields when called, so a test can change running, exe
    // or now between two calls.
    void SetUp() override {
        h.tosu_json = tosu::tosu_json_path(data.path());
        h.tosu_running = [this] {
            calls.push_back("running?");
            return running;
        };
        h.find = [this]() -> std::optional<fs::path> {
            calls.push_back("find");
            return exe;
        };
        h.write_env = [this](const fs::path& e) {
            calls.push_back("env " + e.string());
            return true;
        };
        h.now = [this] { return now; };
        // A launch that works makes pid 4242 alive with start time 77, the two numbers the tests
        // later look for in tosu.json. A failing one is still noted in calls but brings nothing to
        // life.
        h.launch = [this](const fs::path& e,
                          const fs::path& dir) -> framework::Result<std::uint32_t> {
            calls.push_back("launch " + e.string() + " in " + dir.string());
            if (launch_error) return framework::fail(*launch_error);
            alive[4242] = 77;
            return 4242u;
        };
        // A pid that is not in alive counts as ended.
        h.start_time_of = [this](std::uint32_t pid) -> std::optional<std::uint64_t> {
            const auto it = alive.find(pid);
            if (it == alive.end()) return std::nullopt;
            return it->second;
        };
        h.processes = [this] { return processes; };
        // With kill_works off the process stays alive after the kill, which is how a test gets a
        // tosu that will not close.
        h.kill = [this](std::uint32_t pid) {
            calls.push_back("kill " + std::to_string(pid));
            if (kill_works) alive.erase(pid);
        };
        // Does not move now either, so a wait in the tested code leaves the fake clock where it
        // was.
        h.sleep = [this](std::chrono::milliseconds ms) {
            calls.push_back("sleep " + std::to_string(ms.count()));
        };
        h.emit = [this](std::string_view e, nlohmann::json p) {
            calls.push_back("emit " + std::string(e) + " " + p.dump());
        };
        h.stop_marker = [this]() -> std::optional<fs::path> { return data.path() / "tosu.stop"; };
    }
    // Reads through h.tosu_json at each call, so it follows when a test points the hooks at
    // another file.
    nlohmann::json settings() { return tosu::read_tosu_json(h.tosu_json); }

    TempFolder data;
    tosu::StartHooks h;
    tosu::StartRecord record;
    std::vector<std::string> calls;
    bool running = false, kill_works = true;
    std::optional<fs::path> exe = fs::path("/games/tosu/tosu");
    std::optional<std::string> launch_error;
    // Pid to start time. A pid can be given out again after its process ends, so the two together
    // tell which process is meant.
    std::map<std::uint32_t, std::uint64_t> alive;
    std::vector<platform::ProcessInfo> processes;
    tosu::Clock::time_point now = tosu::Clock::time_point{} + 100s;
};

TEST_F(TosuStart, StartsDirectlyInItsFolderAndRecordsWhatItStarted) {
    // The outcome holds a bool or a text: true for a launch, false when nothing was launched
    // without an error, and the text of a failure.
    EXPECT_EQ(tosu::start_tosu(record, h), tosu::StartOutcome(true));
    // tosu is launched in the folder of its exe, and the env file is written before that.
    const std::vector<std::string> want = {"running?", "find", "env /games/tosu/tosu",
                                           "launch /games/tosu/tosu in /games/tosu"};
    EXPECT_EQ(calls, want);
    // The mark is kept twice: in the record for this run and in tosu.json, where a later run can
    // find it.
    EXPECT_TRUE(record.started_by_app);
    const auto s = settings();
    EXPECT_EQ(s["started_by_app"], true);
    EXPECT_EQ(s["started_pid"], 4242);
    EXPECT_EQ(s["started_at"], 77);
}

TEST_F(TosuStart, GateIsStampedBeforeTheSearchAndOpensAtFifteenWholeSeconds) {
    exe.reset();
    const auto first = tosu::start_tosu(record, h);
    ASSERT_TRUE(std::holds_alternative<std::string>(first));
    EXPECT_EQ(std::get<std::string>(first),
              "tosu not found \u2014 set its location in the hub, or download it from "
              "https://github.com/tosuapp/tosu");
    exe = fs::path("/games/tosu/tosu");
    struct Step {
        std::chrono::milliseconds after;
        bool launched;
    };
    // Counted from the attempt at 100 s: at 114.9 s the gate is still shut and the answer is
    // false, at exactly 115 s it is open and tosu is launched.
    for (const auto& s : {Step{14'900ms, false}, Step{15'000ms, true}}) {
        now = tosu::Clock::time_point{} + 100s + s.after;
        // Set back for each step, so both waits are measured from the first attempt whatever the
        // call before left here.
        record.last_attempt = tosu::Clock::time_point{} + 100s;
        EXPECT_EQ(tosu::start_tosu(record, h), tosu::StartOutcome(s.launched)) << s.after.count();
    }
    // By now the gate is long open, so the false comes from tosu already running, and the search
    // is not even begun.
    running = true;
    now += 60s;
    calls.clear();
    EXPECT_EQ(tosu::start_tosu(record, h), tosu::StartOutcome(false));
    EXPECT_EQ(calls, std::vector<std::string>{"running?"});
}

TEST_F(TosuStart, ALaunchThatFailsKeepsTheMarksAndAnswersTheSystemText) {
    launch_error = "No such file or directory (os error 2)";
    EXPECT_EQ(tosu::start_tosu(record, h), tosu::StartOutcome(*launch_error));
    // The marks stay although no process came to life, both here and in tosu.json.
    EXPECT_TRUE(record.started_by_app);
    EXPECT_EQ(settings()["started_by_app"], true);
    // The clock has not moved since the failure, so this call stops at the gate and answers false
    // instead of the error text.
    EXPECT_EQ(tosu::start_tosu(record, h), tosu::StartOutcome(false));  // the gate holds
}

TEST_F(TosuStart, StartCommandAnswers) {
    int started = 0;
    // Counts the requests. Of the three calls only the middle one, with tosu found and not
    // running, may add to it.
    auto start = [&] { ++started; };
    running = true;
    EXPECT_EQ(tosu::tosu_start_command(h, start).value(), "running");
    running = false;
    EXPECT_EQ(tosu::tosu_start_command(h, start).value(), "starting");
    exe.reset();
    const auto missing = tosu::tosu_start_command(h, start);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "tosu not found \u2014 set its location below");
    EXPECT_EQ(started, 1);
}

TEST_F(TosuStart, StartUpCheck) {
    exe.reset();
    tosu::tosu_autostart(record, h);
    // The missing exe is reported as an event for the window to show, and no start is tried, so
    // neither "running?" nor a launch appears.
    EXPECT_EQ(calls, (std::vector<std::string>{"find", "emit tosu-missing true"}));
    EXPECT_FALSE(record.started_by_app);

    exe = fs::path("/games/tosu/tosu");
    // A marker left from before. The task's script removes it and exits when it sees one, so a
    // stale marker would use up the next start through the task.
    data.write("tosu.stop", "stop");
    calls.clear();
    tosu::tosu_autostart(record, h);
    EXPECT_FALSE(fs::exists(data.path() / "tosu.stop"));
    EXPECT_EQ(calls.back(), "launch /games/tosu/tosu in /games/tosu");
}

// Builds one entry of the process list. The start time is not part of it; that comes from alive.
platform::ProcessInfo child(std::uint32_t pid, std::uint32_t parent, std::string name) {
    platform::ProcessInfo p;
    p.pid = pid;
    p.parent = parent;
    p.names = {std::move(name)};
    return p;
}

TEST_F(TosuStart, ExitStopsOnlyTheTosuItLaunchedAndItsOverlay) {
    // this_run_started sets the mark in the record and before holds the one in tosu.json; either
    // is enough for the stop.
    struct Case {
        const char* name;
        std::string before;  // tosu.json
        bool this_run_started;
        std::vector<std::string> calls;
        bool started_after;
    };
    // The overlay is killed before its parent. 9001 is also a child of 4242 but has another name,
    // so it is left alone. With close_with_app off the mark stays in the file. When no pid is
    // recorded there is nothing to match a process with, so the mark is cleared without a kill.
    const std::vector<Case> cases = {
        {"launched this run",
         R"({"started_at":77,"started_pid":4242})",
         true,
         {"kill 9000", "kill 4242"},
         false},
        {"launched by an earlier run",
         R"({"started_at":77,"started_by_app":true,"started_pid":4242})",
         false,
         {"kill 9000", "kill 4242"},
         false},
        {"close_with_app false",
         R"({"close_with_app":false,"started_at":77,"started_by_app":true,"started_pid":4242})",
         false,
         {},
         true},
        {"not started by the program", R"({"started_at":77,"started_pid":4242})", false, {}, false},
        // The pid now belongs to another process (another start time): nothing is killed and
        // the stale record is cleared.
        {"pid reused",
         R"({"started_at":76,"started_by_app":true,"started_pid":4242})",
         false,
         {},
         false},
        {"no pid recorded", R"({"started_by_app":true})", false, {}, false},
    };
    for (const auto& c : cases) {
        TempFolder d;
        h.tosu_json = tosu::tosu_json_path(d.path());
        d.write("tosu.json", c.before);
        record.started_by_app = c.this_run_started;
        // Filled again for each row, as the kills of the row before took entries out. 4242 started
        // at 77, which the recorded started_at has to equal.
        alive = {{4242, 77}, {9000, 5}, {9001, 5}, {31, 1}};
        processes = {child(31, 1, "tosu"), child(9000, 4242, "tosu-ingame-overlay"),
                     child(9001, 4242, "helper"), child(4242, 1, "tosu")};
        calls.clear();
        tosu::tosu_stop_on_exit(record, h);
        // No sleep is expected in any row: the fake kill works at once, so there is nothing to
        // wait for.
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(tosu::read_flag_default_false(settings(), "started_by_app"), c.started_after)
            << c.name;
        EXPECT_EQ(alive.count(31), 1u) << c.name;  // the player's own tosu is never touched
    }
}

TEST_F(TosuStart, ExitWaitsAtMostFourSecondsForAStubbornTosu) {
    data.write("tosu.json", R"({"started_at":77,"started_by_app":true,"started_pid":4242})");
    alive = {{4242, 77}};
    kill_works = false;
    tosu::tosu_stop_on_exit(record, h);
    // 20 waits of 200 ms make the 4 seconds.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sleep 200"), 20);
    EXPECT_EQ(settings()["started_by_app"], true);  // still runs: the next exit tries again
}

// Milliseconds since 1970 by the system clock, the scale process_start_ms is held against below.
std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(TosuProcess, StartTimeOfThisProcessAndNoneForAnEndedOne) {
    const auto mine = tosu::process_start_ms(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(mine);
    // A child started between two readings of the wall clock: the boot time it counts from is
    // kept in whole seconds, so its start reads up to a second early, never late.
    const auto before = wall_ms();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must not leave this loop, or it would go on running the tests as a second
        // process. It stays here until SIGKILL ends it.
        for (;;) ::pause();
    }
    const auto after = wall_ms();
    const auto theirs = tosu::process_start_ms(static_cast<std::uint32_t>(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked after the child has been killed and waited for, so a failure here leaves no process
    // behind.
    ASSERT_TRUE(theirs);
    // One second for the boot time kept in whole seconds, plus 100 ms of slack.
    EXPECT_GE(static_cast<std::int64_t>(*theirs), before - 1100);
    EXPECT_LE(static_cast<std::int64_t>(*theirs), after + 20);
    // This process started before the child it made.
    EXPECT_LE(*mine, *theirs);
    // waitpid has already collected the child. Before that an ended child would still have its
    // entry in /proc.
    EXPECT_EQ(tosu::process_start_ms(static_cast<std::uint32_t>(child)), std::nullopt);
    // Far above the highest pid that Linux gives out, so no process can have it.
    EXPECT_EQ(tosu::process_start_ms(0x7ffffff0u), std::nullopt);
}

TEST(TosuProcess, LaunchRunsInTheFolderInItsOwnSessionWithTheDefaultSignals) {
    TempFolder t;
    // The script writes where, then signals, then sid. sid is written under another name and moved
    // into place, so once it exists it is complete and the other two are finished.
    const auto script = t.write("tosu",
                                "#!/bin/sh\npwd > where\n"
                                // Read by the shell itself: a child run to read it can see the
                                // mask the shell holds only while it starts that child.
                                "while read -r k v; do case $k in SigBlk:|SigIgn:) echo \"$k $v\";; "
                                "esac; done < /proc/$$/status > signals\n"
                                "ps -o sid= -p $$ > sid.part && mv sid.part sid\n");
    fs::permissions(script, fs::perms::owner_all);
    // What a caller of ours may have: SIGPIPE ignored and SIGUSR1 blocked on this thread.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    // mask receives the thread's old signal mask, which is put back right after the launch.
    sigset_t usr1, mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &mask);
    // Both changes are in force just for this call and are undone before the first check, so a
    // failed assertion cannot carry them into other tests.
    const auto pid = tosu::launch_detached(script, t.path());
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGPIPE, &before, nullptr);
    ASSERT_TRUE(pid) << pid.error();
    // Looks every 10 ms and gives up after 200 looks, about 2 seconds.
    for (int i = 0; i < 200 && !fs::exists(t.path() / "sid"); ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    // pwd ends its output with a line break, so it is cut to the length of the expected path.
    EXPECT_EQ(fs::path(tosu_test::read_all(t.path() / "where").substr(0, t.path().string().size())),
              t.path());
    // A process whose session id equals its own pid leads that session, so it is not part of the
    // session of the program that launched it.
    EXPECT_EQ(std::stoul(tosu_test::read_all(t.path() / "sid")), pid.value());
    // tosu's own signals are the defaults, whatever ours were.
    std::istringstream signals(tosu_test::read_all(t.path() / "signals"));
    std::string blocked_key, ignored_key;
    // All bits start set, so with an empty signals file the checks below fail instead of passing
    // on zeros.
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    // The kernel prints both masks in hexadecimal, and std::hex stays in force for the second one.
    signals >> blocked_key >> std::hex >> blocked >> ignored_key >> ignored;
    EXPECT_EQ(blocked_key + ignored_key, "SigBlk:SigIgn:");
    // Signal n is bit n - 1 of the mask. With SIGUSR1 as 10, as on x86 Linux, this tests bit 9,
    // 0x200.
    EXPECT_EQ(blocked & (1ull << (SIGUSR1 - 1)), 0u) << "SIGUSR1 stayed blocked";
    // Ignored signals and the blocked mask both survive exec, so the launch has to reset the two
    // of them itself.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE stayed ignored";
    // A file that cannot be run comes back as an error and not as the pid of a child that died at
    // once.
    EXPECT_FALSE(tosu::launch_detached(t.path() / "missing", t.path()));
}

}  // namespace
