/*
 * Connects the online link to the rest of the program by filling neighbour slots and providing
 * named rows. install registers a setup hook that stores the App, fills the stream and link slots,
 * then adds the rows. A row reads its arguments, runs a request, updater or stream function and
 * answers through the Responder, while a slot does such work for other areas. The stored App is
 * the state kept here; it sits behind a mutex because the hook writes it and stream_deps reads it
 * when a server is started.
 */
#include "online/install.h"

#include <memory>
#include <mutex>
#include <optional>

#include "framework/app.h"
#include "online/link_settings.h"
#include "online/map_files.h"
#include "online/requests.h"
#include "online/stream/commands.h"
#include "online/stream/server.h"
#include "online/stream/settings.h"
#include "online/update_commands.h"
#include "shell/helpers.h"

namespace online {

namespace {

using shell::Args;
using shell::CallContext;
using R = framework::Responder;

// {"status":n,"body":"..."} with the status first, or the failure text.
void answer_http(const R& reply, const ReplyResult& result) {
    // Any HTTP reply is a success here, error statuses included: a 404 reaches the page through
    // ok_text with status 404. A refused request or a failed curl run takes the fail branch.
    if (const auto* r = std::get_if<HttpReply>(&result)) {
        reply.ok_text(shell::http_reply_json(r->status, r->body));
    } else {
        reply.fail(std::get<std::string>(result));
    }
}

shell::ServiceAnswer service_answer(ReplyResult result) {
    if (auto* r = std::get_if<HttpReply>(&result))
        return shell::ServiceReply{r->status, std::move(r->body)};
    return std::get<std::string>(std::move(result));
}

// The map files, replays and skins the other areas send and fetch through the link.
void fill_link_slots(shell::Neighbours& n) {
    // This slot itself touches neither disk nor network: it names the cache file and hands over
    // two functions. Only fetch blocks, first on the mirror lock and then perhaps on curl.
    n.online_osu_file = [](const fs::path& cache_root, std::uint64_t beatmap_id) {
        shell::OnlineOsuFile file;
        file.cache_file = osu_cache_file(cache_root, beatmap_id);
        file.is_osu_text = [](std::string_view text) { return valid_osu_text(text); };
        // The path is copied into the lambda because file is moved away on return, and the caller
        // may run fetch later.
        file.fetch = [cache_file = file.cache_file, beatmap_id] {
            return load_osu_file_blocking(build_link_settings(), cache_file, beatmap_id);
        };
        return std::optional(std::move(file));
    };
    n.online_map_audio = [](const fs::path& dir, std::uint64_t beatmap_id, std::uint64_t set_id,
                            const shell::SongCacheStore& store) {
        auto got = map_audio_fetch_blocking(build_link_settings(), dir, beatmap_id, set_id, store);
        return shell::FetchedBytes{std::move(got.bytes), std::move(got.failure)};
    };
    n.upload_replay = [](const std::string& bytes, bool only_rooms, bool keep,
                         const std::string& token) {
        return service_answer(upload_replay(build_link_settings(), bytes, only_rooms, keep, token));
    };
    n.upload_skin = [](const std::string& name, const std::string& token, bool add,
                       const std::string& bytes) {
        return service_answer(upload_skin_osk(build_link_settings(), name, token, add, bytes));
    };
}

void answer_result(const R& reply, framework::Result<nlohmann::json> result) {
    if (result) reply.ok(std::move(result.value()));
    else reply.fail(result.error());
}

// The hooks keep a reference to host, so they must not be used after it is gone.
UpdateHooks update_hooks(shell::Host& host) {
    UpdateHooks hooks;
    hooks.obtain = [] { return build_updater(); };
    hooks.emit_progress = [&host](const nlohmann::json& progress) {
        host.emit("update-progress", progress);
    };
    hooks.restart = [&host] { host.restart(); };
    return hooks;
}

// The application as the setup hook hands it: the stream server serves its asset table.
struct AppSlot {
    std::mutex lock;
    // Empty until the setup hook registered in install has run.
    std::optional<framework::App> app;
};
AppSlot& app_slot() {
    static AppSlot slot;
    return slot;
}

stream::StreamDeps stream_deps(shell::Host& host) {
    stream::StreamDeps deps;
    std::optional<framework::App> app;
    {
        // The App is copied out under the lock and used without it, so looking up an asset does
        // not wait for this mutex.
        std::lock_guard guard(app_slot().lock);
        app = app_slot().app;
    }
    if (app) {
        // The function owns its copy of the App and so stays usable after stream_deps returns. An
        // unknown key gives nullopt; a found asset is copied into a string, with a MIME type
        // picked from the key.
        deps.asset = [app = *app](std::string_view key) -> std::optional<stream::StoredFile> {
            auto bytes = app.config().assets.get(key);
            if (!bytes) return std::nullopt;
            return stream::StoredFile{std::string(bytes->begin(), bytes->end()),
                                      std::string(framework::mime_type_for(key))};
        };
    }
    deps.overlay_small = [&host] { host.emit("overlay-small", nullptr); };
    deps.backend = [](const BackendRequest& request) {
        return backend_call(build_link_settings(), request);
    };
    deps.now_ms = [] { return shell::now_ms(); };
    return deps;
}

void fill_stream_slots(shell::Neighbours& n) {
    n.load_stream_state = [](shell::Host& host) { return stream::load_stream_state(host.data_dir()); };
    n.start_stream_server = [](shell::Host& host, std::shared_ptr<shell::StreamState> state) {
        if (state) stream::start_stream_server(std::move(state), stream_deps(host));
    };
    n.stream_set_enabled = [](shell::Host& host, std::shared_ptr<shell::StreamState> state, bool on) {
        if (!state) return;
        // The callback shares ownership of state, so the state lives at least as long as the
        // callback. The deps are built only if it runs, and stream::stream_set_enabled runs it
        // only when on is true.
        stream::stream_set_enabled(*state, on, [&host, state] {
            stream::start_stream_server(state, stream_deps(host));
        });
    };
}

}  // namespace

void install(shell::Joins& j) {
    j.on_app([](const framework::App& app) {
        std::lock_guard guard(app_slot().lock);
        app_slot().app = app;
    });
    fill_stream_slots(j.neighbours());
    fill_link_slots(j.neighbours());
    j.provide("stream_info", [](CallContext& ctx, const Args&, const R& reply) {
        reply.ok_text(stream::stream_info_json(*ctx.sh.stream_state));
    });
    j.provide("stream_push", [](CallContext& ctx, const Args& args, const R& reply) {
        ctx.sh.stream_state->stream_json.set(args.text("json"));
        reply.ok(nullptr);
    });
    // Switching the stream off clears this token and the pushed stream JSON, so both have to be
    // sent again after it is switched on.
    j.provide("stream_set_token", [](CallContext& ctx, const Args& args, const R& reply) {
        ctx.sh.stream_state->token.set(args.text("token"));
        reply.ok(nullptr);
    });
    j.provide("deck_push", [](CallContext& ctx, const Args& args, const R& reply) {
        ctx.sh.stream_state->deck_json.set(args.text("json"));
        reply.ok(nullptr);
    });
    j.provide("deck_where", [](CallContext&, const Args&, const R& reply) {
        reply.ok_text(stream::deck_where_json(shell::now_ms(), shell::INGAME_LAST_SEEN_MS.load(),
                                              shell::DECK_SCREEN.load()));
    });
    // The slot is looked up through the reference at each call, so the row runs whatever function
    // the slot holds at that moment, and the neighbours object must outlive the row.
    j.provide("stream_set_enabled", [&slots = j.neighbours()](CallContext& ctx, const Args& args,
                                                              const R& reply) {
        slots.stream_set_enabled(ctx.host, ctx.sh.stream_state, args.boolean("on"));
        reply.ok(nullptr);
    });
    // backend_call checks method, path and token itself, so the page's values are passed on as
    // they are; an empty token counts as no token.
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
    // A missing keep counts as false and is sent as keep=0.
    j.provide("upload_replay_bytes", [](CallContext&, const Args& args, const R& reply) {
        const auto& bytes = args.bytes("bytes");
        answer_http(reply,
                    upload_replay(build_link_settings(), std::string(bytes.begin(), bytes.end()),
                                  args.boolean("onlyRooms"),
                                  args.opt_boolean("keep").value_or(false), args.text("token")));
    });
}

}  // namespace online
