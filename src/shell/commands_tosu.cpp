// tosu integration's commands. Their work belongs to the tosu subsystem; the rows fix names,
// arguments and placement (tosu.json and the process list are read on the blocking pool).
#include "shell/commands_common.h"

namespace shell {

std::vector<CommandRow> tosu_commands() {
    using namespace rows;
    constexpr Area a = Area::tosu;
    return {
        row("tosu_fix", {app(), opt("elevate", Kind::boolean)}, ResultKind::text, Runs::pool, a,
            "tosu"),
        row("tosu_info", {app()}, ResultKind::record, Runs::pool, a, "tosu"),
        row("tosu_start", {app()}, ResultKind::text, Runs::pool, a, "tosu"),
        row("tosu_browse", {app()}, ResultKind::text_or_nothing, Runs::task, a),
        row("tosu_install", {app(), opt("dir", Kind::text)}, ResultKind::text, Runs::task, a),
        row("tosu_set_path", {app(), arg("path", Kind::text)}, ResultKind::text, Runs::pool, a,
            "tosu"),
        row("tosu_set_admin", {app(), arg("on", Kind::boolean)}, ResultKind::nothing, Runs::pool, a,
            "tosu"),
        row("tosu_default_path", {app()}, ResultKind::text, Runs::pool, a, "tosu"),
        row("tosu_overlay_status", {app(), sh()}, ResultKind::record, Runs::pool, a, "tosu"),
        row("tosu_overlay_remove", {app()}, ResultKind::truth, Runs::pool, a, "tosu"),
        row("tosu_overlay_install", {app(), sh()}, ResultKind::record, Runs::pool, a, "tosu"),
        row("tosu_set_close_with_app", {app(), arg("on", Kind::boolean)}, ResultKind::nothing,
            Runs::pool, a, "tosu"),
    };
}

}  // namespace shell
