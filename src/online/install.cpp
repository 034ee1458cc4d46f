#include "online/install.h"

#include "online/link_settings.h"
#include "online/requests.h"
#include "online/update_commands.h"
#include "shell/helpers.h"

namespace online {

namespace {

using shell::Args;
using shell::CallContext;
using R = framework::Responder;

// {"status":n,"body":"..."} with the status first, or the failure text.
void answer_http(const R& reply, const ReplyResult& result) {
    if (const auto* r = std::get_if<HttpReply>(&result)) {
        reply.ok_text(shell::http_reply_json(r->status, r->body));
    } else {
        reply.fail(std::get<std::string>(result));
    }
}

void answer_result(const R& reply, framework::Result<nlohmann::json> result) {
    if (result) reply.ok(std::move(result.value()));
    else reply.fail(result.error());
}

UpdateHooks update_hooks(shell::Host& host) {
    UpdateHooks hooks;
    hooks.obtain = [] { return build_updater(); };
    hooks.emit_progress = [&host](const nlohmann::json& progress) {
        host.emit("update-progress", progress);
    };
    hooks.restart = [&host] { host.restart(); };
    return hooks;
}

}  // namespace

void install(shell::Joins& j) {
    j.provide("backend_request", [](CallContext&, const Args& args, const R& reply) {
        answer_http(reply, backend_call(build_link_settings(),
                                        {args.text("method"), args.text("path"),
                                         args.opt_text("token"), args.opt_text("body")}));
    });
    j.provide("update_check", [](CallContext& ctx, const Args&, const R& reply) {
        answer_result(reply, update_check(update_hooks(ctx.host)));
    });
    j.provide("update_install", [](CallContext& ctx, const Args&, const R& reply) {
        answer_result(reply, update_install(update_hooks(ctx.host)));
    });
    j.provide("upload_replay_bytes", [](CallContext&, const Args& args, const R& reply) {
        const auto& bytes = args.bytes("bytes");
        answer_http(reply,
                    upload_replay(build_link_settings(), std::string(bytes.begin(), bytes.end()),
                                  args.boolean("onlyRooms"),
                                  args.opt_boolean("keep").value_or(false), args.text("token")));
    });
}

}  // namespace online
