// Benchmark: the visibility loop and the click-through loop, run for real against the fake game
// on a private Xvfb with openbox. Prints both threads' CPU time per second of wall time (game
// focused, then absent) and the delay from a focus change of the game to the overlay's hide or
// show request, in milliseconds and in measured loop periods.
//   overlay_watch [seconds per CPU phase, default 30] [switches, default 50]
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <thread>

#include "native/overlay/x11_session.h"
#include "overlay/click_through.h"
#include "overlay/layout.h"
#include "overlay/loop.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using overlay::Result;
using overlay::Status;

// Records when the loop asks the `live` window to show or hide; everything else succeeds quietly.
struct Events {
    // Guards both vectors: the loop thread appends to them while main reads them. Holders keep it
    // only for an append or a scan, so the measured loop is hardly delayed by the measuring.
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, bool>> changes;  // true: show
    std::atomic<std::uint64_t> passes{0};
    // One stamp per pass, taken just after the loop's sleep. The gap between two stamps is
    // therefore the sleep plus the work of one pass, which main uses as the measured period.
    std::vector<Clock::time_point> pass_times;
};

// A window that draws nothing. It reports show and hide requests to the shared Events, remembers
// the last position it was given and answers the other calls with fixed values, so what is timed
// is the loop and not a toolkit.
class BenchWindow : public overlay::OverlayWindow {
public:
    BenchWindow(std::string label, Events& e) : label_(std::move(label)), e_(e) {}
    // Only requests for "live" are recorded, since a change of any other widget would be taken for
    // the answer to a focus switch. The time is read under the lock, which keeps the entries of
    // changes in time order.
    Status note(bool show) {
        if (label_ == "live") {
            std::lock_guard l(e_.lock);
            e_.changes.emplace_back(Clock::now(), show);
        }
        return {};
    }
    Status show() override { return note(true); }
    Status hide() override { return note(false); }
    Status destroy() override { return {}; }
    Status set_focus() override { return {}; }
    // The position is kept so that outer_position returns what was last set. The size is not:
    // outer_size stays 300 x 100 whatever set_size is given.
    Status set_position(int x, int y) override {
        std::lock_guard l(lock_);
        pos_ = {x, y};
        return {};
    }
    Status set_size(int, int) override { return {}; }
    Status set_always_on_top(bool) override { return {}; }
    Status set_ignore_cursor_events(bool) override { return {}; }
    Result<bool> is_visible() override { return false; }
    Result<framework::PhysicalPosition> outer_position() override {
        std::lock_guard l(lock_);
        return pos_;
    }
    Result<framework::PhysicalSize> outer_size() override { return framework::PhysicalSize{300, 100}; }

private:
    std::string label_;
    Events& e_;
    std::mutex lock_;
    framework::PhysicalPosition pos_{0, 0};
};

// Hands out one BenchWindow per label and describes a single 3840 x 1080 screen at scale 1.0. The
// Events it is given must outlive it and its windows, as they hold only a reference.
class BenchDesk : public overlay::Desk {
public:
    explicit BenchDesk(Events& e) : e_(e) {}
    std::shared_ptr<overlay::OverlayWindow> window(std::string_view label) override {
        std::lock_guard l(lock_);
        // operator[] leaves a null pointer for a label not seen before, which the next line fills.
        // Later calls with that label get the same window, so its stored position carries over.
        auto& w = windows_[std::string(label)];
        if (!w) w = std::make_shared<BenchWindow>(std::string(label), e_);
        return w;
    }
    // Takes no lock itself: window() locks lock_, and std::mutex may not be locked twice by one
    // thread.
    std::shared_ptr<overlay::OverlayWindow> build_overlay_window(std::string_view label) override { return window(label); }
    Result<std::vector<framework::Monitor>> monitors() override {
        return std::vector<framework::Monitor>{{"screen", {0, 0}, {3840, 1080}, {0, 0, 3840, 1080}, 1.0}};
    }
    Result<std::optional<framework::Monitor>> primary_monitor() override {
        return std::optional<framework::Monitor>(framework::Monitor{"screen", {0, 0}, {3840, 1080}, {}, 1.0});
    }
    Result<std::optional<framework::Monitor>> monitor_at(framework::PhysicalPosition) override {
        return primary_monitor();
    }
    void emit(std::string_view, nlohmann::json) override {}
    Status emit_to(std::string_view, std::string_view, nlohmann::json) override { return {}; }

private:
    Events& e_;
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<overlay::OverlayWindow>> windows_;
};

// A thread's CPU time in seconds two ways: the utime + stime ticks of its stat line, and the
// scheduler's nanosecond run time (schedstat), which does not round short wake-ups to ticks.
struct CpuTime {
    double ticks = 0, exact = 0;
};
CpuTime thread_cpu(pid_t tid) {
    CpuTime out;
    const std::string dir = "/proc/self/task/" + std::to_string(tid);
    const std::string text = overlay::testing::read_text(dir + "/stat");
    // The thread's name stands in parentheses in the stat line and may itself hold spaces or a
    // ')', so fields are counted from the last ')'.
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 1));
        std::string f;
        unsigned long long ticks = 0;
        // The first field after the name is number 3, hence the start value. Fields 14 and 15 are
        // utime and stime; with 100 ticks a second, 200 and 50 give 2.5 s.
        for (int i = 3; fields >> f && i <= 15; ++i)
            if (i == 14 || i == 15) ticks += std::strtoull(f.c_str(), nullptr, 10);
        out.ticks = double(ticks) / double(::sysconf(_SC_CLK_TCK));
    }
    // The first number in schedstat is the time spent on the CPU in nanoseconds. If it can't be
    // read, exact stays 0.
    std::istringstream sched(overlay::testing::read_text(dir + "/schedstat"));
    unsigned long long ns = 0;
    if (sched >> ns) out.exact = double(ns) / 1e9;
    return out;
}

struct Figures {
    double median, p95, max;
};
// Takes a copy because it sorts. With 50 values the median is index 25, the upper of the two
// middle ones, and p95 is index 47 (50 * 95 / 100). An empty list gives zeros, so a run without
// any recorded change still prints.
Figures figures(std::vector<double> v) {
    if (v.empty()) return {0, 0, 0};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, and max raises that and negative values to 1, so a
    // phase never has zero length.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int switches = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("overlay-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    overlay::testing::X11Session session;
    if (!session.start(dir)) {
        std::printf("overlay_watch: no X server (%s)\n", session.why.c_str());
        return 1;
    }
    std::error_code ec;
    // The same fake program under two names. A hard link keeps its own name where a symbolic link
    // would resolve to its target, so the two processes can be told apart by their executable.
    fs::create_hard_link(OVERLAY_FAKE_OSU, dir / "osu!.exe", ec);
    fs::create_hard_link(OVERLAY_FAKE_OSU, dir / "other-program", ec);
    auto game = overlay::testing::spawn((dir / "osu!.exe").string(), {"osu!.exe", "0", "0", "1280", "720"}, {}, true);
    auto other = overlay::testing::spawn((dir / "other-program").string(), {"other-program", "1500", "0", "800", "600"},
                                         {}, true);
    std::this_thread::sleep_for(1s);
    game.send("focus");

    Events events;
    BenchDesk desk(events);
    auto layout = std::make_shared<shell::LockedWidgetMap>();
    layout->map = overlay::default_widget_cfgs();
    // Leaves "live" as the only enabled widget, the one whose requests BenchWindow records.
    for (auto& [label, cfg] : layout->map) cfg.enabled = label == "live";
    overlay::set_hit_regions("live", false, {{0, 0, 100, 40}});

    std::atomic<pid_t> loop_tid{0}, click_tid{0};
    std::atomic<bool> measuring_period{false};
    std::thread([&] {
        loop_tid = static_cast<pid_t>(::syscall(SYS_gettid));
        // Opened inside the thread and declared before the loop, so it outlives the loop, which
        // gets only raw pointers to it and to desk.
        auto windows = platform::open_other_windows();
        overlay::LoopInputs in;
        in.desk = &desk;
        in.watch = overlay::osu_watch_new(platform::make_process_list(), windows.get());
        in.windows = windows.get();
        in.own_pid = platform::current_process_id();
        in.layout = layout;
        in.editing = std::make_shared<std::atomic<bool>>(false);
        in.popped = std::make_shared<shell::LockedLabels>();
        in.stream = std::make_shared<shell::StreamState>();
        overlay::OverlayLoop loop(std::move(in));
        // The loop chooses the delay and this callback does the sleeping, which gives a place to
        // stamp each pass without changing the loop.
        overlay::overlay_visibility_loop(loop, [&](unsigned ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            std::lock_guard l(events.lock);
            events.pass_times.push_back(Clock::now());
        });
    }).detach();
    std::thread([&] {
        click_tid = static_cast<pid_t>(::syscall(SYS_gettid));
        auto windows = platform::open_other_windows();
        overlay::ClickThrough loop;
        for (;;) {
            std::this_thread::sleep_for(33ms);
            // The cursor position is really queried, while the second callback just returns true,
            // so no window work enters the click-through figure.
            loop.cycle([&windows] { return windows->cursor_position(); }, [](const std::string&, bool) { return true; });
        }
    }).detach();
    // What a thread costs here that only sleeps 33 ms per cycle: the floor under both loops on
    // this machine (a wake-up is far dearer in some virtual machines than on bare hardware).
    std::atomic<pid_t> idle_tid{0};
    std::thread([&] {
        idle_tid = static_cast<pid_t>(::syscall(SYS_gettid));
        for (;;) std::this_thread::sleep_for(33ms);
    }).detach();
    (void)measuring_period;
    // Gives the three threads time to store their ids, which cpu_phase needs to find their /proc
    // entries, and keeps their start-up cost out of the first phase.
    std::this_thread::sleep_for(2s);

    // Samples all three threads before and after the sleep and divides by the time that really
    // passed. For example, 0.06 s of CPU over 30 s of wall time prints as 0.200 %.
    const auto cpu_phase = [&](const char* name) {
        const CpuTime a0 = thread_cpu(loop_tid), b0 = thread_cpu(click_tid), c0 = thread_cpu(idle_tid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const CpuTime a1 = thread_cpu(loop_tid), b1 = thread_cpu(click_tid), c1 = thread_cpu(idle_tid);
        const double a = a1.ticks - a0.ticks, b = b1.ticks - b0.ticks;
        const double ae = a1.exact - a0.exact, be = b1.exact - b0.exact;
        std::printf("cpu %-14s loop %.3f %% click-through %.3f %% both %.3f %% of one core over %.0f s (stat ticks)\n",
                    name, 100 * a / wall, 100 * b / wall, 100 * (a + b) / wall, wall);
        std::printf("cpu %-14s loop %.3f %% click-through %.3f %% both %.3f %% of one core over %.0f s (schedstat)\n",
                    name, 100 * ae / wall, 100 * be / wall, 100 * (ae + be) / wall, wall);
        std::printf("cpu %-14s a thread that only sleeps 33 ms per cycle: %.3f %% (schedstat)\n", name,
                    100 * (c1.exact - c0.exact) / wall);
    };
    cpu_phase("game focused");

    // Focus switches: to the other program (overlay hides after the grace) and back (shows).
    std::vector<double> hide_ms, show_ms;
    // Returns the delay to the first matching request at or after since, or nothing after 5 s. The
    // delay comes from the recorded time, so the 2 ms polling step does not add to it. The lock is
    // released before each sleep so that the loop can record.
    const auto wait_change = [&](bool show, Clock::time_point since) -> std::optional<double> {
        const auto end = since + 5s;
        while (Clock::now() < end) {
            {
                std::lock_guard l(events.lock);
                for (const auto& [when, shown] : events.changes)
                    if (when >= since && shown == show) return std::chrono::duration<double, std::milli>(when - since).count();
            }
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    };
    for (int i = 0; i < switches; ++i) {
        // Read before the command is sent, so the delay includes the fake program and the window
        // manager acting on it. A switch that gets no answer adds no value and shows only as a
        // lower count in the printed line.
        auto t = Clock::now();
        other.send("focus");
        if (auto d = wait_change(false, t)) hide_ms.push_back(*d);
        std::this_thread::sleep_for(300ms);
        t = Clock::now();
        game.send("focus");
        if (auto d = wait_change(true, t)) show_ms.push_back(*d);
        std::this_thread::sleep_for(300ms);
    }
    double period = 200;
    {
        std::lock_guard l(events.lock);
        const auto& p = events.pass_times;
        // Averages the last ten gaps, which takes eleven stamps: with exactly 11, the span runs
        // from p[0] to p[10]. With fewer, the index would wrap below zero, so the 200 ms default
        // stays.
        if (p.size() > 10)
            period = std::chrono::duration<double, std::milli>(p.back() - p[p.size() - 11]).count() / 10.0;
    }
    // Divides each latency by the period: 150 ms at a period of 100 ms prints as 1.50 periods. The
    // wanted limit is only printed, never checked.
    const auto print = [&](const char* name, const std::vector<double>& v, int want) {
        const auto f = figures(v);
        std::printf("latency %-5s %zu/%d switches: median %.1f ms p95 %.1f ms max %.1f ms = %.2f / %.2f / %.2f periods "
                    "(period %.1f ms; wanted within %d)\n",
                    name, v.size(), switches, f.median, f.p95, f.max, f.median / period, f.p95 / period, f.max / period,
                    period, want);
    };
    print("hide", hide_ms, 4);
    print("show", show_ms, 2);

    game.send("quit");
    game.stop();
    // Lets the loop notice that the game has gone, so the second phase measures the settled state
    // and not the change to it.
    std::this_thread::sleep_for(2s);
    cpu_phase("game absent");
    other.stop();
    session.stop();
    fs::remove_all(dir, ec);
    // _Exit does not flush stdio buffers, so without this the figures could be lost when the
    // output goes to a pipe or a file.
    std::fflush(stdout);
    std::_Exit(0);  // the loop threads run for good
}
