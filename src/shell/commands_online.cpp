// Commands of the online link, the stream server and the updater. The stream records are
// in-memory (main loop); requests and updates wait on the network for up to minutes, so they run
// on the blocking pool in no order (no queue) and never hold a task worker.
#include "shell/commands_common.h"

namespace shell {

std::vector<CommandRow> online_commands() {
    using namespace rows;
    constexpr Area a = Area::online;
    return {
        row("deck_push", {sh(), arg("json", Kind::text)}, ResultKind::nothing, Runs::main, a),
        row("deck_where", {}, ResultKind::record, Runs::main, a),
        row("stream_push", {sh(), arg("json", Kind::text)}, ResultKind::nothing, Runs::main, a),
        row("stream_info", {sh()}, ResultKind::record, Runs::main, a),
        row("update_check", {app()}, ResultKind::record_or_nothing, Runs::pool, a),
        row("update_install", {app()}, ResultKind::nothing, Runs::pool, a),
        row("backend_request",
            {arg("method", Kind::text), arg("path", Kind::text), opt("token", Kind::text),
             opt("body", Kind::text)},
            ResultKind::record, Runs::pool, a),
        row("stream_set_token", {sh(), arg("token", Kind::text)}, ResultKind::nothing, Runs::main,
            a),
        // Writes stream.json.
        row("stream_set_enabled", {app(), sh(), arg("on", Kind::boolean)}, ResultKind::nothing,
            Runs::pool, a, "stream.json"),
    };
}

}  // namespace shell
