/*
 * Registers the tosu commands and fills the slots for autostart and stop on exit. The handlers do
 * little themselves: they gather paths, hooks and process lists from the host, pass them to the
 * functions that do the work, and turn a result into reply.ok or reply.fail. Browsing and
 * installing pass their work to the host and answer from there, so they carry their own copy of
 * the reply. The handlers share tosu.json and the tosu_info cache, and one that stores a new path
 * must mark the cache afterwards.
 */
#include "tosu/install.h"

#include <algorithm>
#include <cstdlib>

#include "framework/app.h"
#include "platform/desktop_files.h"
#include "platform/text.h"
#include "shell/helpers.h"
#include "tosu/download.h"
#include "tosu/find.h"
#include "tosu/fix.h"
#include "tosu/info.h"
#include "tosu/start_hooks.h"
#include "tosu/settings.h"
#include "tosu/tosu_overlay.h"

namespace tosu {

namespace {

namespace fs = std::filesystem;
using shell::Args;
using shell::CallContext;
using R = framework::Responder;

// Asking for the path also creates the data folder. With no usable folder this is nothing, and
// set_tosu_json then writes nothing yet reports success.
std::optional<fs::path> json_file(shell::Host& host) { return tosu_json_path(host.data_dir()); }

std::optional<fs::path> local_data_dir(shell::Host& host) { return host.local_data_dir(); }

FindInputs find_inputs(shell::Host& host) { return machine_find_inputs(local_data_dir(host)); }

bool process_running(bool (*matches)(std::string_view)) {
    auto list = platform::make_process_list();
    list->refresh_names();
    return any_process_named(list->processes(), matches);
}

// The hooks are copied into threads that may outlive the command. Hence find holds copies of the
// file path and the inputs, while emit keeps a reference to the host, which must outlive each copy
// of the hooks.
StartHooks start_hooks(shell::Host& host) {
    const auto file = json_file(host);
    auto inputs = find_inputs(host);
    return machine_start_hooks(
        file, [file, inputs] { return find_tosu_exe(file, inputs); },
        [&host](std::string_view event, nlohmann::json payload) {
            host.emit(event, std::move(payload));
        },
        local_data_dir(host));
}

// This is a full search, not the tosu_info cache, and it may store the path it finds.
std::optional<TosuFolders> found_folders(shell::Host& host) {
    const auto exe = find_tosu_exe(json_file(host), find_inputs(host));
    if (!exe) return std::nullopt;
    return tosu_folders(*exe);
}

// Integer division drops the milliseconds: 1999 becomes 1.
std::uint64_t seconds_now() { return shell::now_ms() / 1000; }

void store_switch(CallContext& ctx, const Args& args, const R& reply, std::string_view key) {
    auto stored = set_tosu_json(json_file(ctx.host), key, args.boolean("on"));
    if (!stored) return reply.fail(stored.error());
    reply.ok(nullptr);
}

}  // namespace

void install(shell::Joins& j) {
    j.provide("tosu_set_admin", [](CallContext& ctx, const Args& args, const R& reply) {
        store_switch(ctx, args, reply, "admin");
    });
    j.provide("tosu_set_close_with_app", [](CallContext& ctx, const Args& args, const R& reply) {
        store_switch(ctx, args, reply, "close_with_app");
    });
    j.provide("tosu_default_path", [](CallContext& ctx, const Args&, const R& reply) {
        auto dir = tosu_default_dir(local_data_dir(ctx.host));
        if (!dir) return reply.fail(dir.error());
        reply.ok(platform::utf8_lossy(dir.value().string()));
    });
    j.provide("tosu_set_path", [](CallContext& ctx, const Args& args, const R& reply) {
        auto accepted = accept_tosu_path(args.text("path"));
        if (!accepted) return reply.fail(accepted.error());
        const auto text = platform::utf8_lossy(accepted.value().string());
        (void)set_tosu_json(json_file(ctx.host), "path", text);
        // The path is stored before the cache is marked. In the other order a tosu_info call
        // between the two could search with the old path and cache it.
        forget_lookup(tosu_state());
        reply.ok(text);
    });
    // The search first (it may remember what it finds), then a file chooser on the main thread
    // opening in the found tosu's folder; the chosen file goes through tosu_set_path's rule.
    j.provide("tosu_browse", [](CallContext& ctx, const Args&, const R& reply) {
        shell::Host* host = &ctx.host;
        shell::on_pool(ctx.host, "tosu_browse", reply, [host, reply] {
            const auto file = json_file(*host);
            const auto found = find_tosu_exe(file, find_inputs(*host));
            std::string start;
            if (found && found->has_parent_path()) start = platform::utf8_lossy(found->parent_path().string());
            host->run_on_main([host, file, start, reply] {
                // The bracketed pairs match either letter case, so TOSU.EXE passes the filter too.
                platform::FileChoice choice{
                    "Choose tosu.exe",
                    start,
                    {{"tosu", {"[tT][oO][sS][uU].[eE][xX][eE]", std::string(TOSU_EXE_HERE)}},
                     {"Programs", {"*.[eE][xX][eE]", "*"}}}};
                platform::choose_file(choice, [host, file, reply](std::optional<std::string> chosen) {
                    // Closing the chooser without a choice is a null answer, no failure.
                    if (!chosen) return reply.ok(nullptr);
                    // Once a file is chosen the work goes back to the pool, so its check and the
                    // write to tosu.json stay off the main thread.
                    shell::on_pool(*host, "tosu_browse", reply, [file, path = *chosen, reply] {
                        auto accepted = accept_tosu_path(path);
                        if (!accepted) return reply.fail(accepted.error());
                        const auto text = platform::utf8_lossy(accepted.value().string());
                        (void)set_tosu_json(file, "path", text);
                        forget_lookup(tosu_state());
                        reply.ok(text);
                    });
                });
            });
        });
    });
    j.provide("tosu_start", [](CallContext& ctx, const Args&, const R& reply) {
        auto hooks = start_hooks(ctx.host);
        auto& host = ctx.host;
        // The hooks are captured by value because the thread may run after this handler has
        // returned. The reply says just that the start was handed over: start_tosu's own outcome
        // is dropped.
        auto answer = tosu_start_command(hooks, [&host, hooks] {
            (void)host.spawn_thread("", [hooks] { (void)start_tosu(tosu_proc(), hooks); });
        });
        if (!answer) return reply.fail(answer.error());
        reply.ok(answer.value());
    });
    j.neighbours().tosu_autostart = [](shell::Host& host) {
        tosu_autostart(tosu_proc(), start_hooks(host));
    };
    j.neighbours().tosu_stop_on_exit = [](shell::Host& host) {
        tosu_stop_on_exit(tosu_proc(), start_hooks(host));
    };
    j.provide("tosu_install", [](CallContext& ctx, const Args& args, const R& reply) {
        auto& host = ctx.host;
        // Read here and moved into the job, since args is a reference that belongs to this call.
        auto dir = args.opt_text("dir");
        host.run_blocking("", [&host, dir = std::move(dir), reply] {
            try {
                auto folder = install_folder(dir, tosu_default_dir(local_data_dir(host)));
                if (!folder) return reply.fail(folder.error());
                // Listeners are told true before the install and false after it, whether it worked
                // or not; a refused folder sends neither.
                host.emit("tosu-installing", true);
                auto exe = install_tosu(folder.value(), machine_install_settings(),
                                        framework::PAGE_HOST, json_file(host));
                host.emit("tosu-installing", false);
                if (!exe) return reply.fail(exe.error());
                // Makes the next tosu_info search again, where an earlier miss could otherwise be
                // kept for up to 20 seconds.
                forget_lookup(tosu_state());
                (void)start_tosu(tosu_proc(),
                                 start_hooks(host));  // a failed start is no failed install
                reply.ok(platform::utf8_lossy(exe.value().string()));
            } catch (const std::exception& e) {
                // A throw can come from any step, so this false may arrive without a true before
                // it, or twice.
                host.emit("tosu-installing", false);
                reply.fail(e.what());
            }
        });
    });
    j.provide("tosu_fix", [](CallContext& ctx, const Args& args, const R& reply) {
        auto& host = ctx.host;
        FixHooks hooks;
        hooks.start = start_hooks(host);
        hooks.kill_named = kill_own_processes_named;
        hooks.start_in_background = [&host, start = hooks.start] {
            (void)host.spawn_thread("", [start] { (void)start_tosu(tosu_proc(), start); });
        };
        // A call without elevate counts as true.
        auto answer = tosu_fix(hooks, args.opt_boolean("elevate").value_or(true));
        if (!answer) return reply.fail(answer.error());
        reply.ok(answer.value());
    });
    // The slots are held by reference and read when the command runs, so they can be filled after
    // this function has returned; the object must outlive the handlers.
    j.provide("tosu_overlay_status", [&slots = j.neighbours()](CallContext& ctx, const Args&,
                                                               const R& reply) {
        OverlayInputs in;
        in.folders = found_folders(ctx.host);
        // With no tosu folder the inputs below are not gathered and the status is worked out from
        // the defaults.
        if (in.folders) {
            const auto& stream = *ctx.sh.stream_state;
            in.key = stream.key;
            in.measured = {stream.game_w.load(), stream.game_h.load()};
            in.counter_seen_ms = shell::INGAME_LAST_SEEN_MS.load();
            in.data_dir = ctx.host.data_dir();
            auto list = platform::make_process_list();
            list->refresh_names();
            in.processes = list->processes();
            in.start_time_of = process_start_ms;
            in.now_ms = shell::now_ms();
            // osu!stable's own settings, through the osu! installations: a game in fullscreen is
            // placed at its configured resolution, whatever window was measured.
            if (const auto cfg = slots.stable_window()) {
                StableWindow stable;
                stable.fullscreen = cfg->fullscreen;
                if (cfg->size) stable.size = GameSize{cfg->size->first, cfg->size->second};
                in.stable = stable;
            }
        }
        reply.ok(tosu_overlay_status(in));
    });
    j.provide("tosu_overlay_install", [&slots = j.neighbours()](CallContext& ctx, const Args&,
                                                                const R& reply) {
        auto stream = ctx.sh.stream_state;
        auto& host = ctx.host;
        // A missing tosu is not checked for here: the empty optional goes through and
        // tosu_overlay_install decides.
        auto r = tosu_overlay_install(
            found_folders(ctx.host), stream->key, seconds_now(),
            [&slots, &host, stream] { slots.stream_set_enabled(host, stream, true); },
            [] { return process_running(is_tosu_name); });
        if (!r) return reply.fail(r.error());
        reply.ok(r.value());
    });
    j.provide("tosu_overlay_remove", [](CallContext& ctx, const Args&, const R& reply) {
        auto r = tosu_overlay_remove(found_folders(ctx.host));
        if (!r) return reply.fail(r.error());
        reply.ok(r.value());
    });
    j.provide("tosu_info", [](CallContext& ctx, const Args&, const R& reply) {
        const auto file = json_file(ctx.host);
        const auto inputs = find_inputs(ctx.host);
        InfoInputs in;
        in.running = [] { return process_running(is_tosu_name); };
        // Capturing by reference is enough because tosu_info calls find before it returns.
        in.find = [&] { return find_tosu_exe(file, inputs); };
        in.now = [] { return std::chrono::steady_clock::now(); };
        reply.ok(tosu_info(tosu_state(), file, in));
    });
}

}  // namespace tosu
