// Commands of the overlay windows. The flag bodies and showing the hub as a window are here; the
// overlay area fills the rest when it joins (overlay/install.cpp). Window and flag work stays on
// the main loop; the process figures read /proc on the pool.
#include <algorithm>

#include "shell/commands_common.h"
#include "shell/hub_window.h"

namespace shell {

namespace {

// The returned operation keeps a reference to the flag, not a copy, so the flag must outlive the
// command table; pass only flags that live as long as the program. It reads the argument by the
// key "on", so a row that uses it has to declare that key as a boolean.
Operation store(std::atomic<bool>& flag) {
    return [&flag](CallContext&, const Args& args, const framework::Responder& reply) {
        flag.store(args.boolean("on"));
        reply.ok(nullptr);
    };
}

// The flag is read on each call, not when the table is built, so the answer is the value at that
// moment. The reference rule of store holds here too.
Operation answer_flag(std::atomic<bool>& flag) {
    return [&flag](CallContext&, const Args&, const framework::Responder& reply) {
        reply.ok(flag.load());
    };
}

}  // namespace

// Rows that end without an operation are placeholders which fix name, arguments and placement;
// they fail with the not-built text until Dispatcher::provide fills them. Those with a body here
// work at once, though provide can still replace it.
std::vector<CommandRow> overlay_commands() {
    using namespace rows;
    constexpr Area a = Area::overlay;
    // One rule shared by the rows that take a single switch. Its key must stay "on", because store
    // looks the value up under that name.
    const auto on = arg("on", Kind::boolean);
    return {
        row("hub_mode", {}, ResultKind::text, Runs::main, a, {},
            [](CallContext&, const Args&, const framework::Responder& reply) {
                // Only state 0 counts as the overlay; every other value of HUB_STATE is answered
                // as "window".
                reply.ok(HUB_STATE.load() == 0 ? "overlay" : "window");
            }),
        row("deck_set", {arg("layer", Kind::boolean), arg("keys", Kind::u8)}, ResultKind::nothing,
            Runs::main, a, {},
            [](CallContext&, const Args& args, const framework::Responder& reply) {
                // Both arguments are required by the row, so a call always sets the layer and the
                // keys together.
                DECK_LAYER.store(args.boolean("layer"));
                // Values above 2 are lowered to 2 before the cast: 7 is stored as 2, while 0, 1
                // and 2 stay as they are. The explicit 64-bit type lets std::min compare the
                // argument with the plain int 2, which would not compile if their types differed.
                DECK_KEYS.store(
                    static_cast<std::uint8_t>(std::min<std::uint64_t>(args.number("keys"), 2)));
                reply.ok(nullptr);
            }),
        row("pop_state", {app(), sh(), arg("label", Kind::text), arg("open", Kind::boolean)},
            ResultKind::nothing, Runs::main, a),
        row("close_hub", {app()}, ResultKind::nothing, Runs::main, a),
        row("perf_usage", {}, ResultKind::record, Runs::pool, a, "proc"),
        row("set_studio", {on}, ResultKind::nothing, Runs::main, a, {}, store(STUDIO_ON)),
        row("banner_show", {app(), arg("text", Kind::text), arg("ms", Kind::u64)},
            ResultKind::truth, Runs::main, a),
        row("overlay_env", {}, ResultKind::record, Runs::pool, a, "proc"),
        row("set_hub_key", {app(), arg("key", Kind::text)}, ResultKind::text, Runs::main, a),
        row("toggle_widget", {app(), sh(), arg("label", Kind::text)}, ResultKind::nothing,
            Runs::main, a),
        row("set_edit_mode", {app(), sh(), on}, ResultKind::nothing, Runs::task, a),
        row("cfg_was_saved", {}, ResultKind::truth, Runs::main, a, {}, answer_flag(CFG_WAS_SAVED)),
        row("toast_overlay", {app(), arg("text", Kind::text)}, ResultKind::nothing, Runs::main, a),
        row("set_backdrop", {app(), on}, ResultKind::nothing, Runs::task, a),
        row("show_hub_panel", {app()}, ResultKind::nothing, Runs::main, a),
        row("backdrop_state", {}, ResultKind::truth, Runs::main, a, {}, answer_flag(BACKDROP_ON)),
        row("get_overlay_cfg", {sh()}, ResultKind::record, Runs::main, a),
        row("set_overlay_cfg", {app(), sh(), arg("cfg", Kind::layout_map)}, ResultKind::nothing,
            Runs::main, a),
        row("set_hit_regions",
            {arg("label", Kind::text), arg("interactive", Kind::boolean),
             arg("rects", Kind::rects), ArgRule{"drawn", Kind::rects, true}},
            ResultKind::nothing, Runs::main, a),
        row("open_app_window", {app()}, ResultKind::nothing, Runs::main, a, {},
            [](CallContext& ctx, const Args&, const framework::Responder& reply) {
                // The answer comes after the call, so an exception thrown while opening the window
                // reaches the catch in Dispatcher::run and becomes the failure text, with no
                // success sent before it.
                open_app_window(ctx.host);
                reply.ok(nullptr);
            }),
        row("set_widget_enabled",
            {app(), sh(), arg("label", Kind::text), arg("enabled", Kind::boolean)},
            ResultKind::nothing, Runs::main, a),
        row("set_fullscreen_hub", {on}, ResultKind::nothing, Runs::main, a, {},
            store(FULLSCREEN_HUB)),
        row("set_widget_position",
            {app(), sh(), arg("label", Kind::text), arg("fx", Kind::real), arg("fy", Kind::real),
             opt("ax", Kind::real), opt("ay", Kind::real)},
            ResultKind::nothing, Runs::main, a),
        row("set_force_exclusive", {on}, ResultKind::nothing, Runs::main, a, {},
            store(FORCE_EXCLUSIVE)),
        row("reset_widget_position", {app(), sh(), arg("label", Kind::text)}, ResultKind::nothing,
            Runs::main, a),
    };
}

}  // namespace shell
