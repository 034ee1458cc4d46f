// The shell's own commands: links, clipboard, folder picker, debug line, quit and restart, the
// pending deep link and the two settings files.
#include "shell/commands_common.h"
#include "shell/hub_window.h"
#include "shell/neighbours.h"
#include "shell/settings_files.h"
#include "shell/system_services.h"

namespace shell {

namespace {

// Turns a Status into the one answer of a command: success becomes null, which fits the rows with
// ResultKind::nothing, and an error is passed on as the failure.
void answer(const framework::Responder& reply, const framework::Status& status) {
    if (status.ok())
        reply.ok(nullptr);
    else
        reply.fail(status.error());
}

}  // namespace

// Every row here brings its own operation, so these commands work without a call to
// Dispatcher::provide.
std::vector<CommandRow> shell_commands() {
    using namespace rows;
    constexpr Area a = Area::shell;
    return {
        row("open_url", {arg("url", Kind::text)}, ResultKind::nothing, Runs::main, a, {},
            [](CallContext& ctx, const Args& args, const framework::Responder& reply) {
                answer(reply, open_url(ctx.host, args.text("url")));
            }),
        row("quit_app", {app()}, ResultKind::nothing, Runs::main, a, {},
            [](CallContext& ctx, const Args&, const framework::Responder& reply) {
                ctx.host.exit(0);
                reply.ok(nullptr);
            }),
        row("copy_text", {arg("text", Kind::text)}, ResultKind::nothing, Runs::main, a, {},
            [](CallContext& ctx, const Args& args, const framework::Responder& reply) {
                answer(reply, copy_text(ctx.host, args.text("text")));
            }),
        row("debug_log", {app(), arg("line", Kind::text)}, ResultKind::nothing, Runs::pool, a,
            "cursor-debug.log",
            [](CallContext& ctx, const Args& args, const framework::Responder& reply) {
                // This row shares its queue with cursor_start, so a line sent before a start call
                // is handled before it, and one sent after waits for it.
                cursor_log(ctx.host.data_dir(), debug_line(args.text("line")));
                reply.ok(nullptr);
            }),
        row("restart_app", {app()}, ResultKind::never, Runs::main, a, {},
            [](CallContext& ctx, const Args&, const framework::Responder&) { ctx.host.restart(); }),
        row("pick_folder", {arg("title", Kind::text), opt("start", Kind::text)},
            ResultKind::text_or_nothing, Runs::task, a, {},
            [](CallContext& ctx, const Args& args, const framework::Responder& reply) {
                // Take the host itself, not ctx: the context is a local of Dispatcher::run and is
                // gone by the time the main loop runs the lambda below.
                Host& host = ctx.host;
                // The row runs as a task but the dialog is opened on the main loop. Title and
                // start are copied into the lambda because args also ends with this call; a
                // missing start becomes an empty string. Nothing is answered here: reply travels
                // on into the dialog's callback, so the call stays open until the user is done.
                host.run_on_main([&host, title = args.text("title"),
                                  start = args.opt_text("start").value_or(""), reply] {
                    host.desktop().choose_folder(title, start,
                                                 [reply](std::optional<std::string> folder) {
                                                     // No folder is a normal outcome, answered with null
                                                     // and not as a failure, as
                                                     // ResultKind::text_or_nothing allows.
                                                     if (folder)
                                                         reply.ok(*folder);
                                                     else
                                                         reply.ok(nullptr);
                                                 });
                });
            }),
        row("deep_link_take", {}, ResultKind::text_or_nothing, Runs::main, a, {},
            [](CallContext&, const Args&, const framework::Responder& reply) {
                auto link = deep_link_take();
                // No pending link is answered with null, so a caller can ask at any time without
                // handling an error.
                if (link)
                    reply.ok(*link);
                else
                    reply.ok(nullptr);
            }),
        row("smooth_mode_get", {}, ResultKind::truth, Runs::pool, a, "perf.json",
            [](CallContext& ctx, const Args&, const framework::Responder& reply) {
                // Reads on the same perf.json queue as smooth_mode_set, so a get sent after a set
                // sees the file once that write has finished.
                reply.ok(smooth_mode_get(ctx.host.data_dir()));
            }),
        row("smooth_mode_set", {arg("on", Kind::boolean)}, ResultKind::nothing, Runs::pool, a,
            "perf.json",
            [](CallContext& ctx, const Args& args, const framework::Responder& reply) {
                answer(reply, smooth_mode_set(ctx.host.data_dir(), args.boolean("on")));
            }),
        row("taskbar_keep_get", {}, ResultKind::truth, Runs::main, a, {},
            [](CallContext&, const Args&, const framework::Responder& reply) {
                reply.ok(taskbar_keep().load());
            }),
        // The flag changes at once, on the main loop; app.json is written on the pool after it.
        row("taskbar_keep_set", {arg("on", Kind::boolean)}, ResultKind::nothing, Runs::main, a, {},
            [](CallContext& ctx, const Args& args, const framework::Responder& reply) {
                const bool on = args.boolean("on");
                // Set before the write is queued, so a taskbar_keep_get that follows on the main
                // loop already answers the new value. If the write then fails, the caller gets the
                // error but the flag keeps the new value.
                taskbar_keep() = on;
                Host& host = ctx.host;
                // The value is captured by copy, so each queued write keeps its own: on followed
                // by off writes true, then false, and the file ends as off. The reply moves along
                // and is sent only after the write.
                host.run_blocking("app.json", [&host, on, reply] {
                    answer(reply, write_taskbar_setting(host.data_dir(), on));
                });
            }),
    };
}

// Both rows wait for Dispatcher::provide. Only cursor_start is queued; cursor_stop runs on the
// main loop and so does not wait behind starts or log lines still in the queue.
std::vector<CommandRow> cursor_commands() {
    using namespace rows;
    constexpr Area a = Area::cursor;
    return {
        row("cursor_start",
            {app(), opt("hz", Kind::u32), opt("batchMs", Kind::u64), opt("keys", Kind::texts)},
            ResultKind::nothing, Runs::pool, a, "cursor-debug.log"),
        row("cursor_stop", {}, ResultKind::nothing, Runs::main, a, {}),
    };
}

// Joins the parts into the one table for the dispatcher. Names should be unique across all parts:
// with a duplicate, find and provide both settle on the row that comes first in this order, and
// the later one is never reached.
std::vector<CommandRow> all_commands() {
    std::vector<CommandRow> rows;
    // A new part has to be listed here, or its commands are answered as not found. The list holds
    // function pointers, so each part must have the same signature.
    for (auto part : {shell_commands, overlay_commands, tosu_commands, osu_commands,
                      online_commands, replay_commands, skins_commands, cursor_commands}) {
        auto more = part();
        for (auto& r : more) rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace shell
