// How long the main loop is held: the largest gap between ticks of a 1 ms timer while idle, then
// while a blocking-pool job runs for 2 s and 1,000 synchronous commands are dispatched from the
// loop. Prints both figures; the loaded gap should stay within one 16.7 ms frame of the idle one.
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "fakes/native/idle_host.h"
#include "shell/dispatcher.h"

namespace {

using namespace shell;
using Clock = std::chrono::steady_clock;

// Work goes to threads and to the GLib loop, as in the program; the rest does nothing.
struct LoopHost : shell::testing::IdleHost {
    std::filesystem::path dir;
    std::vector<std::thread> workers;

    void run_task(std::function<void()> fn) override { workers.emplace_back(std::move(fn)); }
    // One thread per job is enough here: what counts is that the loop does not run it.
    void run_blocking(std::string_view, std::function<void()> fn) override {
        workers.emplace_back(std::move(fn));
    }
    void run_on_main(std::function<void()> fn) override {
        g_idle_add(
            [](gpointer p) -> gboolean {
                auto* f = static_cast<std::function<void()>*>(p);
                (*f)();
                delete f;
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)));
    }
    std::optional<std::filesystem::path> data_dir() override { return dir; }
    std::optional<std::filesystem::path> log_dir() override { return dir / "logs"; }
};

struct Probe {
    Clock::time_point last = Clock::now();
    double max_gap_ms = 0;
};

double measure(GMainLoop* loop, int ms, const std::function<void()>& during) {
    Probe probe;
    const guint timer = g_timeout_add(
        1,
        [](gpointer p) -> gboolean {
            auto* pr = static_cast<Probe*>(p);
            const auto now = Clock::now();
            pr->max_gap_ms = std::max(
                pr->max_gap_ms, std::chrono::duration<double, std::milli>(now - pr->last).count());
            pr->last = now;
            return G_SOURCE_CONTINUE;
        },
        &probe);
    if (during) during();
    g_timeout_add(
        ms,
        [](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        },
        loop);
    probe.last = Clock::now();
    g_main_loop_run(loop);
    g_source_remove(timer);
    return probe.max_gap_ms;
}

}  // namespace

int main() {
    LoopHost host;
    host.dir = std::filesystem::temp_directory_path() / ("shell-gap-" + std::to_string(::getpid()));
    std::filesystem::create_directories(host.dir);
    Dispatcher d(host, std::make_shared<SharedState>(), all_commands());
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);

    const double idle = measure(loop, 2000, {});

    std::atomic<int> answered{0};
    int sent = 0;
    const auto send_batch = [&] {
        static const char* names[] = {"smooth_mode_get", "taskbar_keep_get", "hub_mode",
                                      "debug_log", "smooth_mode_set"};
        for (int i = 0; i < 10 && sent < 1000; ++i, ++sent) {
            framework::CommandCall call;
            call.name = names[sent % 5];
            call.payload = {{"line", "gap probe " + std::to_string(sent)}, {"on", true}};
            d.dispatch(std::move(call),
                       framework::Responder([&answered](framework::Reply) { ++answered; }));
        }
    };
    std::function<void()> pump;
    const double loaded = measure(loop, 2000, [&] {
        host.run_blocking("bench", [] {
            // A blocking job that keeps a pool thread busy for 2 s (a slow folder scan).
            const auto end = Clock::now() + std::chrono::seconds(2);
            volatile unsigned long spin = 0;
            while (Clock::now() < end) spin = spin + 1;
        });
        g_timeout_add(
            1,
            [](gpointer p) -> gboolean {
                auto* f = static_cast<std::function<bool()>*>(p);
                return (*f)() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            },
            new std::function<bool()>([&] {
                send_batch();
                return sent < 1000;
            }));
    });
    for (auto& t : host.workers) t.join();
    g_main_loop_unref(loop);
    std::filesystem::remove_all(host.dir);

    std::printf("largest main-loop gap, idle:   %.2f ms\n", idle);
    std::printf("largest main-loop gap, loaded: %.2f ms (%d commands sent, %d answered)\n", loaded,
                sent, answered.load());
    std::printf("above idle: %.2f ms (%s one 16.7 ms frame)\n", loaded - idle,
                loaded - idle <= 16.7 ? "within" : "more than");
    return 0;
}
