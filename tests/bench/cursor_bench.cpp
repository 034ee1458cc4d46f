// Benchmark: the cursor sampler run for real against the fake game (as osu!lazer.exe) on a private
// Xvfb with openbox. Prints
//  - the sampler thread's CPU time, asked for 1000 Hz (it runs at 250) while XTest moves the
//    pointer every millisecond, against a thread making the same 1 ms sleeps without X calls,
//    with the game focused and not;
//  - for key presses at a 100 ms batch interval: the delay from the press to the batch holding
//    it, less that of a probe that hands each press on at once, as a fraction of the interval
//    (p50, p95); and how much later the sample's time is than a polling probe's first sight of
//    the key (p95, ms).
//   cursor_bench [seconds per CPU phase, default 20] [presses, default 500]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "cursor/sampler.h"
#include "native/overlay/x11_session.h"
#include "overlay/osu_window.h"
#include "platform/other_windows.h"
#include "platform/pointer_keys.h"
#include "platform/processes.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::uint64_t cpu_ns(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    std::uint64_t ns = 0;
    in >> ns;
    return ns;
}

void sleep_1ms() {
    timespec ts{0, 1'000'000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
}

double wall_ms() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()) /
           1000.0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct Received {
    std::mutex lock;
    // (arrival, wall ms) of the first sample holding key 1 since the last reset
    std::optional<std::pair<Clock::time_point, double>> press;
};

// Runs one sampler session on a thread of its own; its thread id lands in `tid`.
std::thread run_session(std::uint32_t hz, std::uint64_t batch_ms, Received& got,
                        std::atomic<pid_t>& tid) {
    const auto session = cursor::begin_sampler(hz, batch_ms, {}, {});
    return std::thread([session, &got, &tid] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        auto input = platform::open_pointer_keys();
        auto windows = platform::open_other_windows();
        auto watch = overlay::osu_watch_new(platform::make_process_list(), windows.get());
        cursor::SamplerPorts p;
        p.now = [] { return Clock::now(); };
        p.wall = [] { return std::chrono::system_clock::now(); };
        p.sleep = [](Clock::duration d) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
            timespec ts{0, static_cast<long>(ns)};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
        };
        p.input = input.get();
        p.windows = windows.get();
        p.look_osu = [&watch] {
            cursor::OsuSeen seen;
            if (overlay::find_osu_window(watch).found) {
                const auto c = overlay::osu_client_rect(watch);
                seen.client = cursor::ClientRect{c.found, c.x, c.y, c.w, c.h};
            }
            seen.pid = watch.pid;
            seen.exe_path = watch.exe_path;
            return seen;
        };
        p.emit_batch = [&got](nlohmann::json batch) {
            const auto now = Clock::now();
            std::lock_guard l(got.lock);
            if (got.press) return true;
            for (const auto& s : batch)
                if ((s[3].get<int>() & 4) != 0) {
                    got.press = std::pair{now, s[0].get<double>()};
                    break;
                }
            return true;
        };
        cursor::run_sampler(p, session);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 500;
    const fs::path dir = fs::temp_directory_path() / ("cursor-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    overlay::testing::X11Session session;
    if (!session.start(dir)) {
        std::printf("cursor_bench: no X server (%s)\n", session.why.c_str());
        return 1;
    }
    std::error_code ec;
    fs::create_hard_link(CURSOR_FAKE_OSU, dir / "osu!lazer.exe", ec);
    fs::create_hard_link(CURSOR_FAKE_OSU, dir / "other-program", ec);
    auto game = overlay::testing::spawn((dir / "osu!lazer.exe").string(),
                                        {"osu!lazer.exe", "0", "0", "1000", "800"}, {}, true);
    auto other = overlay::testing::spawn((dir / "other-program").string(),
                                         {"other-program", "1500", "0", "800", "600"}, {}, true);
    std::this_thread::sleep_for(1s);
    game.send("focus");
    std::this_thread::sleep_for(500ms);
    Display* d = XOpenDisplay(nullptr);
    const KeyCode z = XKeysymToKeycode(d, XK_z);

    // CPU, focused and not.
    for (const bool focused : {true, false}) {
        (focused ? game : other).send("focus");
        std::this_thread::sleep_for(500ms);
        Received got;
        std::atomic<pid_t> tid{0}, ref_tid{0};
        std::atomic<bool> done{false};
        auto sampler = run_session(1000, 100, got, tid);
        std::thread reference([&] {
            ref_tid = static_cast<pid_t>(::syscall(SYS_gettid));
            while (!done) sleep_1ms();
        });
        std::thread mover([&] {
            Display* m = XOpenDisplay(nullptr);
            int i = 0;
            while (!done) {
                XTestFakeMotionEvent(m, -1, 300 + (i++ % 400), 400, CurrentTime);
                XFlush(m);
                sleep_1ms();
            }
            XCloseDisplay(m);
        });
        while (tid == 0 || ref_tid == 0) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(1s);  // past the first lookups
        const auto s0 = cpu_ns(tid), r0 = cpu_ns(ref_tid);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const auto s1 = cpu_ns(tid), r1 = cpu_ns(ref_tid);
        done = true;
        cursor::stop_sampling();
        sampler.join();
        reference.join();
        mover.join();
        const double ratio =
            static_cast<double>(s1 - s0) / static_cast<double>(std::max<std::uint64_t>(r1 - r0, 1));
        std::printf("cpu %s: sampler %.2f ms/s, reference %.2f ms/s, ratio %.2f (target <= 3)\n",
                    focused ? "focused" : "not focused", (s1 - s0) / 1e6 / seconds,
                    (r1 - r0) / 1e6 / seconds, ratio);
    }

    // Press latency at a 100 ms batch interval.
    game.send("focus");
    std::this_thread::sleep_for(500ms);
    Received got;
    std::atomic<pid_t> tid{0};
    auto sampler = run_session(60, 100, got, tid);
    std::atomic<bool> done{false};
    std::atomic<bool> held{false};
    std::mutex sight_lock;
    std::optional<double> first_sight;
    std::thread poller([&] {
        auto input = platform::open_pointer_keys();
        while (!done) {
            const bool now_held = input->keys_held(0x5A, 0).first;
            if (now_held && !held) {
                std::lock_guard l(sight_lock);
                if (!first_sight) first_sight = wall_ms();
            }
            held = now_held;
            std::this_thread::sleep_for(100us);
        }
    });
    std::this_thread::sleep_for(1s);
    std::mt19937 rng(7);
    std::vector<double> excess, later;
    for (int i = 0; i < presses; ++i) {
        {
            std::lock_guard l(got.lock);
            got.press.reset();
        }
        {
            std::lock_guard l(sight_lock);
            first_sight.reset();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100'000));
        const auto pressed = Clock::now();
        XTestFakeKeyEvent(d, z, True, CurrentTime);
        XFlush(d);
        const auto probe = Clock::now() - pressed;  // the probe hands the press on at once
        std::optional<std::pair<Clock::time_point, double>> seen;
        const auto limit = pressed + 2s;
        while (Clock::now() < limit) {
            {
                std::lock_guard l(got.lock);
                seen = got.press;
            }
            if (seen) break;
            std::this_thread::sleep_for(200us);
        }
        XTestFakeKeyEvent(d, z, False, CurrentTime);
        XFlush(d);
        std::this_thread::sleep_for(30ms);
        if (!seen) continue;
        const double ms =
            std::chrono::duration<double, std::milli>(seen->first - pressed - probe).count();
        excess.push_back(ms / 100.0);
        std::lock_guard l(sight_lock);
        if (first_sight) later.push_back(seen->second - std::floor(*first_sight));
    }
    done = true;
    cursor::stop_sampling();
    sampler.join();
    poller.join();
    std::printf(
        "press to page: %zu of %d seen, excess over the probe p50 %.2f, p95 %.2f of the interval "
        "(targets 0.6, 1.1)\n",
        excess.size(), presses, percentile(excess, 0.5), percentile(excess, 0.95));
    std::printf("sample time after the polling probe's first sight: p95 %.2f ms (target <= 2)\n",
                percentile(later, 0.95));
    XCloseDisplay(d);
    game.send("quit");
    other.send("quit");
    game.stop();
    other.stop();
    fs::remove_all(dir);
    return 0;
}
