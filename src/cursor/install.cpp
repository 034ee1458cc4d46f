/*
 * Connects the cursor sampler to the program through two commands, one starting it and one
 * stopping it. A start works out its plan from the arguments, opens a session, then runs that
 * session on a thread of its own, with the clock, input, windows, settings and event output handed
 * to the sampler as a set of ports. The session has to exist before the thread, and it is ended
 * again if the thread cannot be started.
 */
#include "cursor/install.h"

#include <time.h>

#include <cerrno>
#include <mutex>

#include "cursor/raw_mouse.h"
#include "cursor/sampler.h"
#include "platform/other_windows.h"
#include "platform/processes.h"
#include "platform/read_file.h"
#include "shell/host.h"
#include "shell/neighbours.h"
#include "shell/system_services.h"

namespace cursor {

namespace {

using shell::Args;
using shell::CallContext;
using R = framework::Responder;

// The keys of osu!stable's user settings, found through the osu! area's slots.
std::optional<std::string> stable_cfg_of_installation(shell::Neighbours& n, shell::Host& host) {
    const auto exe = n.find_stable_exe(host.data_dir());
    if (!exe) return std::nullopt;
    return n.stable_user_cfg(exe->parent_path());
}

// Sleeps on the monotonic clock, so a change of the wall clock never stretches a tick.
void monotonic_sleep(std::chrono::steady_clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    if (ns <= 0) return;
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // An interrupted sleep writes the time left back into ts, so the loop sleeps just the rest.
    // The call returns its error code directly instead of setting errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

void sampler_thread(shell::Neighbours& n, shell::Host& host, const Session& session) {
    const auto input = platform::open_pointer_keys();
    const auto windows = platform::open_other_windows();
    SamplerPorts ports;
    ports.now = [] { return std::chrono::steady_clock::now(); };
    ports.wall = [] { return std::chrono::system_clock::now(); };
    ports.sleep = monotonic_sleep;
    // The ports hold plain pointers, so input and windows stay owned by this function until
    // run_sampler returns.
    ports.input = input.get();
    ports.windows = windows.get();
    // The watcher is obtained once per session and kept in the lambda; each call asks it again and
    // copies the answer into the sampler's own types.
    ports.look_osu = [look = n.osu_watch()] {
        const shell::OsuLook l = look();
        OsuSeen seen;
        seen.pid = l.pid;
        seen.exe_path = l.exe_path;
        seen.client = ClientRect{l.client.found, l.client.x, l.client.y, l.client.w, l.client.h};
        return seen;
    };
    ports.lazer_scaling = n.lazer_scaling;
    ports.lazer_data_dir = n.lazer_data_dir;
    ports.read_text = [](const std::filesystem::path& file) { return platform::read_file(file); };
    ports.stable_cfg = n.stable_user_cfg;
    ports.screens = [] { return platform::raw_screens(); };
    ports.start_raw_mouse = [] { start_raw_mouse(); };
    ports.emit_batch = [&host](nlohmann::json batch) {
        host.emit("cursor-batch", std::move(batch));
        return true;
    };
    ports.log = [&host](std::string_view text) { shell::cursor_log(host.data_dir(), text); };
    run_sampler(ports, session);
}

}  // namespace

void start_cursor_sampler(shell::Neighbours& n, shell::Host& host, std::uint32_t hz,
                          std::uint64_t batch_ms) {
    const Session session = begin_sampler(
        hz, batch_ms,
        [&host] {
            if (const auto dir = host.data_dir()) {
                // With an error_code a failed removal is ignored instead of throwing.
                std::error_code ec;
                std::filesystem::remove(*dir / shell::CURSOR_LOG_NAME, ec);
            }
        },
        [&host](std::string_view text) { shell::cursor_log(host.data_dir(), text); });
    // The thread can outlive this call, so the session is captured by value, while n and host are
    // references and must live as long as the thread.
    const auto started =
        host.spawn_thread("cursor sampler", [&n, &host, session] { sampler_thread(n, host, session); });
    if (!started.ok()) end_session(session.id);
}

void install(shell::Joins& j) {
    j.provide("cursor_start", [&n = j.neighbours()](CallContext& ctx, const Args& args,
                                                   const R& reply) {
        StartArgs a;
        if (const auto hz = args.opt_number("hz")) a.hz = static_cast<std::uint32_t>(*hz);
        a.batch_ms = args.opt_number("batchMs");
        a.keys = args.opt_texts("keys");
        // The settings lookup is handed over as a function, so the installation is searched for
        // only if apply_start_args calls it.
        const StartPlan plan =
            apply_start_args(a, [&n, &host = ctx.host] { return stable_cfg_of_installation(n, host); });
        start_cursor_sampler(n, ctx.host, plan.hz, plan.batch_ms);
        reply.ok(nullptr);
    });
    j.provide("cursor_stop", [](CallContext&, const Args&, const R& reply) {
        stop_sampling();
        reply.ok(nullptr);
    });
}

}  // namespace cursor
