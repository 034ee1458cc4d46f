/*
 * Finds the operation for a command name among those that the optional online and replay libraries
 * can do. area_operation asks the online lookup first and the replay lookup second, and an empty
 * Operation means that neither knows the name. The operation found reads its converted arguments,
 * or the raw request for a skin, calls the library and answers once through the responder. Library
 * results are variants or Results, which the small answer helpers turn into a success or a failure
 * text.
 */
#include "shell/area_operations.h"

#include "shell/helpers.h"

#ifdef MIRELOQUIN_WITH_REPLAY
#include "replay/replay_pp.hpp"
#endif

#ifdef MIRELOQUIN_WITH_ONLINE
#include "online/link_settings.h"
#include "online/requests.h"
#include "online/update_commands.h"
#endif

namespace shell {

// Both lookups exist in every build: a build without the library gets a version that returns an
// empty Operation, so area_operation needs no conditions of its own.
Operation online_area_operation(std::string_view command);
Operation replay_area_operation(std::string_view command);

#ifdef MIRELOQUIN_WITH_ONLINE
namespace {

// {"status":n,"body":"..."} with the status first, or the failure text.
void answer_http(const framework::Responder& reply, const online::ReplyResult& result) {
    // Any HttpReply counts as success here, whatever its status: a 404 reaches the page as ok text
    // with status 404. Only the text alternative, where there is no reply to show, fails the call.
    if (const auto* r = std::get_if<online::HttpReply>(&result)) {
        reply.ok_text(http_reply_json(r->status, r->body));
    } else {
        reply.fail(std::get<std::string>(result));
    }
}

void answer_result(const framework::Responder& reply, framework::Result<nlohmann::json> result) {
    if (result) reply.ok(std::move(result.value()));
    else reply.fail(result.error());
}

// The hooks hold a reference to the host itself, not to the CallContext it came from, so they may
// outlive the context but not the host. The updater is built when obtain is called, not when the
// hooks are made.
online::UpdateHooks update_hooks(Host& host) {
    online::UpdateHooks hooks;
    hooks.obtain = [] { return online::build_updater(); };
    hooks.emit_progress = [&host](const nlohmann::json& progress) { host.emit("update-progress", progress); };
    hooks.restart = [&host] { host.restart(); };
    return hooks;
}

}  // namespace

Operation online_area_operation(std::string_view command) {
    if (command == "backend_request") {
        return [](CallContext&, const Args& args, const framework::Responder& reply) {
            // The link settings are built anew for each request. A missing token or body is passed
            // on as an empty optional, while method and path must be present or text() throws.
            answer_http(reply, online::backend_call(online::build_link_settings(),
                                                    {args.text("method"), args.text("path"),
                                                     args.opt_text("token"), args.opt_text("body")}));
        };
    }
    if (command == "update_check") {
        return [](CallContext& ctx, const Args&, const framework::Responder& reply) {
            answer_result(reply, online::update_check(update_hooks(ctx.host)));
        };
    }
    if (command == "update_install") {
        return [](CallContext& ctx, const Args&, const framework::Responder& reply) {
            answer_result(reply, online::update_install(update_hooks(ctx.host)));
        };
    }
    if (command == "upload_replay_bytes") {
        return [](CallContext&, const Args& args, const framework::Responder& reply) {
            const auto& bytes = args.bytes("bytes");
            // The bytes are copied one by one into a string with its length, so zero bytes inside
            // the replay survive. An absent "keep" counts as false.
            answer_http(reply, online::upload_replay(online::build_link_settings(),
                                                     std::string(bytes.begin(), bytes.end()),
                                                     args.boolean("onlyRooms"),
                                                     args.opt_boolean("keep").value_or(false),
                                                     args.text("token")));
        };
    }
    if (command == "upload_skin") {
        return [](CallContext& ctx, const Args&, const framework::Responder& reply) {
            // The file is the raw body and its options are headers, so the converted arguments are
            // not used. Only the exact text "1" in x-add means true.
            const auto& body = ctx.call.body;
            answer_http(reply, online::upload_skin_osk(online::build_link_settings(),
                                                       raw_header(ctx, "x-name"),
                                                       raw_header(ctx, "x-token"),
                                                       raw_header(ctx, "x-add") == "1",
                                                       std::string(body.begin(), body.end())));
        };
    }
    return {};
}
#else
Operation online_area_operation(std::string_view) { return {}; }
#endif

#ifdef MIRELOQUIN_WITH_REPLAY
Operation replay_area_operation(std::string_view command) {
    if (command != "replay_pp") return {};
    return [](CallContext&, const Args& args, const framework::Responder& reply) {
        mireloquin::replay::PpOverrides overrides;
        // Tests whether a value was sent, not whether it is non-zero: a sent 0 becomes an override
        // of 0, and an absent key leaves the override unset.
        auto real32 = [&](std::string_view key) -> std::optional<float> {
            if (auto v = args.opt_real(key)) return static_cast<float>(*v);
            return std::nullopt;
        };
        overrides.cs = real32("cs");
        overrides.ar = real32("ar");
        overrides.od = real32("od");
        overrides.hp = real32("hp");
        const auto& given = args.score_states("states");
        std::vector<mireloquin::replay::PpState> states(given.begin(), given.end());
        // number() gives 64 bits and the cast keeps the low 32, which loses nothing as long as the
        // row declares mods as u32.
        auto result = mireloquin::replay::replay_pp_compute(
            args.text("osu"), static_cast<std::uint32_t>(args.number("mods")), args.real("rate"),
            args.boolean("lazer"), overrides, states);
        if (auto* values = std::get_if<std::vector<double>>(&result)) reply.ok(*values);
        else reply.fail(std::get<std::string>(result));
    };
}
#else
Operation replay_area_operation(std::string_view) { return {}; }
#endif

// std::function tests false when empty, so an unknown name falls through to the replay lookup, and
// its empty result is returned as it is.
Operation area_operation(std::string_view command) {
    if (Operation op = online_area_operation(command)) return op;
    return replay_area_operation(command);
}

}  // namespace shell
