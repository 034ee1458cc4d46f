// Commands of skins: all tasks; two take a raw body.
#include "shell/commands_common.h"

namespace shell {

std::vector<CommandRow> skins_commands() {
    using namespace rows;
    constexpr Area a = Area::skins;
    return {
        row("skin_now", {app(), opt("client", Kind::text), opt("folder", Kind::text)},
            ResultKind::record_or_nothing, Runs::task, a),
        row("skin_list", {app()}, ResultKind::record, Runs::task, a),
        row("skin_pack", {app(), arg("path", Kind::text)}, ResultKind::raw_bytes, Runs::task, a),
        // Up to 120 s of upload: the blocking pool, in no order.
        row("upload_skin", {raw()}, ResultKind::record, Runs::pool, a),
        row("install_skin", {raw(), app()}, ResultKind::record, Runs::task, a),
    };
}

}  // namespace shell
