/*
 * Registers the skin calls with the shell and connects them to the functions that do the work. The
 * handlers for listing, packing, the current skin and installing follow one path: gather sources
 * from the neighbours and the host, move them into a task, and answer from that task through the
 * captured Responder. upload_skin instead calls its slot and answers inside the handler. Installs
 * and the app callback share one import queue, built on first use.
 */
#include "skins/install.h"

#if MIRELOQUIN_SKINS_WITH_APP_PATHS
#include "config/app_config.h"
#include "framework/paths.h"
#endif
#include "platform/desktop.h"
#include "platform/known_folders.h"
#include "shell/helpers.h"
#include "shell/neighbours.h"
#include "skins/skin_install.h"
#include "skins/skin_list.h"
#include "skins/skin_now.h"
#include "skins/skin_pack.h"

namespace skins {

namespace {

using shell::Args;
using shell::CallContext;
using R = framework::Responder;
using shell::on_pool;

// osu!lazer's skin rows as list entries, with the ID osu!lazer uses now.
const LazerItemMaker lazer_item = [](const LazerSkinRow& row, const std::optional<std::string>& in_use) {
    // The view borrows the string held by `in_use`, which stays alive for the length of this call.
    return lazer_skin_item(row, in_use ? std::optional<std::string_view>(*in_use) : std::nullopt);
};

// The clients' places come from the osu! area's slots; without it neither client is found.
SkinFolders folders_now(const shell::Neighbours& n, const std::optional<fs::path>& data_dir) {
    return skin_folders(n.find_stable_exe(data_dir), n.lazer_data_dir(),
                        platform::user_downloads_folder());
}

// Its caller is inside the app-paths block, so a build without that block would otherwise warn
// about an unused function. With the error code, a path that cannot be examined counts as absent
// and does not throw.
[[maybe_unused]] std::optional<fs::path> existing_dir(const std::optional<fs::path>& p) {
    std::error_code ec;
    if (p && fs::is_directory(*p, ec)) return p;
    return std::nullopt;
}

#if MIRELOQUIN_SKINS_WITH_APP_PATHS
// The copies lie in our private cache folder ($XDG_CACHE_HOME/<app id>, 0700, ours alone),
// never in a temporary folder other users share.
framework::Result<fs::path> copies_dir() {
    auto cache = framework::app_cache_dir(config::IDENTIFIER);
    if (!cache) return framework::fail(cache.error());
    std::error_code ec;
    // A failure here does not end the call; the result of ensure_private_folder below decides
    // whether the folder can be used.
    fs::create_directories(cache.value(), ec);
    const fs::path dir = cache.value() / "mireloquin-skins";
    if (auto made = framework::ensure_private_folder(dir); !made) return framework::fail(made.error());
    return dir;
}

std::optional<fs::path> imports_store() {
    auto data = framework::app_data_dir(config::IDENTIFIER);
    // Having no data folder is not an error at this point: the import queue is then built with an
    // empty store path.
    if (!data) return std::nullopt;
    return data.value() / "skin-imports.json";
}

std::optional<std::string> start_lazer(const fs::path& exe, const fs::path& osk) {
    platform::DetachedStart start;
    start.program = exe.string();
    // The path is one element of an argument list and not part of a command line, so spaces in it
    // need no quoting here.
    start.args = {osk.string()};
    return platform::start_detached(start).error;
}

SkinImports& imports() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. imports_store() is therefore evaluated at that moment and its path kept for the
    // life of the process.
    static SkinImports queue({[](const std::string& exe) { return process_running_at(exe); },
                              [](const SkinImportJob& job) { return start_lazer(job.exe, job.osk); },
                              std::chrono::milliseconds(10'000), imports_store()});
    return queue;
}
#endif

}  // namespace

// The handlers capture `n` by reference, so the neighbours object must outlive them. In return its
// slots are looked up when a call arrives, and one filled after install() has run is still used.
void install(shell::Joins& j) {
    auto& n = j.neighbours();
    j.provide("skin_list", [&n](CallContext& ctx, const Args&, const R& reply) {
        SkinListSources s;
        const auto data = ctx.host.data_dir();
        s.folders = folders_now(n, data);
        // The user configuration is looked for beside the executable. A bare file name has no
        // parent path and is skipped; stable_setting then keeps its default.
        if (auto exe = n.find_stable_exe(data); exe && exe->has_parent_path()) {
            if (auto cfg = n.stable_user_cfg(exe->parent_path())) s.stable_setting = cfg_skin_value(*cfg);
        }
        s.lazer_data_dir = n.lazer_data_dir();
        s.read_lazer = read_lazer_skins;
        s.lazer_item = lazer_item;
        // The task takes its own copy of the sources and the reply and does not capture `ctx`,
        // which is a reference belonging to the handler's call. Anything new the task needs from
        // `ctx` must be read before this point.
        ctx.host.run_blocking("", [s = std::move(s), reply] {
            nlohmann::ordered_json out = nlohmann::ordered_json::array();
            try {
                for (const auto& item : skin_list_blocking(s)) out.push_back(to_json(item));
            } catch (...) {
                // A failure part way through throws away the items collected so far, so the page
                // gets an empty list and not a partial one or an error.
                out = nlohmann::ordered_json::array();
            }
            reply.ok_text(out.dump());
        });
    });
    j.provide("skin_pack", [&n](CallContext& ctx, const Args& args, const R& reply) {
        PackSources s;
        s.folders = folders_now(n, ctx.host.data_dir());
        s.lazer_data_dir = n.lazer_data_dir();
        s.read_lazer = read_lazer_skins;
        // args.text("path") is evaluated here, while `args` is still valid, and the task owns the
        // resulting value.
        on_pool(ctx.host, "skin_pack", reply, [s = std::move(s), path = args.text("path"), reply] {
            auto packed = skin_pack_blocking(path, s);
            if (!packed) return reply.fail(packed.error());
            const auto& bytes = packed.value();
            reply.bytes(framework::Bytes(bytes.begin(), bytes.end()));
        });
    });
    j.provide("skin_now", [&n](CallContext& ctx, const Args& args, const R& reply) {
        SkinNowSources s;
        const auto data = ctx.host.data_dir();
        s.stable_exe = n.find_stable_exe(data);
        s.lazer_data_dir = n.lazer_data_dir();
        s.last_client = n.last_client(data);
        // Unlike in skin_list, the slot itself is stored and not called, which leaves it to
        // skin_now whether to read the configuration.
        s.stable_user_cfg = n.stable_user_cfg;
        s.read_lazer = read_lazer_skins;
        on_pool(ctx.host, "skin_now", reply,
                [s = std::move(s), client = args.opt_text("client"),
                 folder = args.opt_text("folder"), reply] {
                    auto got = skin_now(s, client, folder);
                    if (!got) return reply.fail(got.error());
                    // There are three outcomes: a failure, a success with no skin, answered as
                    // null, and a skin, answered as its JSON.
                    if (!got.value()) return reply.ok(nullptr);
                    reply.ok_text(to_json(*got.value()).dump());
                });
    });
#if MIRELOQUIN_SKINS_WITH_APP_PATHS
    j.provide("install_skin", [&n](CallContext& ctx, const Args&, const R& reply) {
        const auto data = ctx.host.data_dir();
        const std::string name = shell::raw_header(ctx, "x-name");
        std::string body;
        // Copied because the task runs on its own data. A call without a raw body leaves this
        // empty, and the signature test in the task then refuses it.
        if (ctx.call.raw) body.assign(ctx.call.body.begin(), ctx.call.body.end());
        auto stable_exe = n.find_stable_exe(data);
        std::optional<fs::path> stable_skins;
        // The stable target is set when a Skins folder already exists beside the executable; this
        // handler does not create one.
        if (stable_exe && stable_exe->has_parent_path())
            stable_skins = existing_dir(stable_exe->parent_path() / "Skins");
        auto lazer_exe = n.find_lazer_exe(data);
        on_pool(ctx.host, "install_skin", reply,
                [name, body = std::move(body), stable_skins, lazer_exe, reply] {
                    // "PK\x03\x04" is the signature of a ZIP file's first entry, so an archive
                    // with no entries, which starts differently, is refused as well. compare() on
                    // a body shorter than four bytes reports a difference and does not throw.
                    if (body.size() < OSK_BODY_MIN || body.size() > OSK_BODY_MAX ||
                        body.compare(0, 4, "PK\x03\x04") != 0)
                        return reply.fail("not a skin (.osk)");
                    auto dir = copies_dir();
                    if (!dir) return reply.fail(dir.error());
                    InstallSources s;
                    s.copies_dir = dir.value();
                    s.stable_skins = stable_skins;
                    s.lazer_exe = lazer_exe;
                    s.running_at = [](const fs::path& exe) { return process_running_at(exe); };
                    s.start_lazer = start_lazer;
                    // The queue is static, so this pointer stays valid after the task ends.
                    s.imports = &imports();
                    auto got = install_skin(name, body, s);
                    if (!got) return reply.fail(got.error());
                    reply.ok(nlohmann::json{{"stable", got.value().stable},
                                            {"lazer", got.value().lazer}});
                });
    });
    // This can be the first use of imports(), in which case the queue is built here and then
    // reloaded.
    j.on_app([](const framework::App&) { imports().reload(); });
#endif
    j.provide("upload_skin", [&n](CallContext& ctx, const Args&, const R& reply) {
        const auto& body = ctx.call.body;
        const auto result = n.upload_skin(shell::raw_header(ctx, "x-name"),
                                          shell::raw_header(ctx, "x-token"),
                                          shell::raw_header(ctx, "x-add") == "1",
                                          std::string(body.begin(), body.end()));
        // A ServiceReply is passed on as a success whatever its HTTP status, with the status given
        // to http_reply_json beside the body. The string alternative becomes a failed call.
        if (const auto* r = std::get_if<shell::ServiceReply>(&result)) {
            reply.ok_text(shell::http_reply_json(r->status, r->body));
        } else {
            reply.fail(std::get<std::string>(result));
        }
    });
}

}  // namespace skins
