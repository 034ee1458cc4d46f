/*
 * Binds command names to handlers that unpack a call's arguments, run the replay area's functions
 * and send the outcome through the responder. Some handlers answer before they return; folder
 * scans and the writing of recordings go to on_pool, and the file chooser, the clipboard and the
 * opening of a video go to the main thread, with the responder copied into the closure. Failures
 * travel as text, in an optional or as the second alternative of a variant, and end in reply.fail.
 * Store verdicts and pending videos are process-wide and carry state from one call to the next;
 * the video commands find their video there by its id.
 */
#include "replay/install.h"

#include <ctime>

#include "platform/desktop_files.h"
#include "replay/osr.h"
#include "replay/osrec.h"
#include "replay/replay_pp.hpp"
#include "replay/scan.h"
#include "replay/video_parts.h"
#include "replay/videos.h"
#include "replay/videos_dir.h"
#include "shell/helpers.h"
#include "shell/neighbours.h"

#if MIRELOQUIN_REPLAY_WITH_FRAMEWORK
#include "config/app_config.h"
#include "framework/paths.h"
#endif

namespace replay {

namespace {

using shell::Args;
using shell::CallContext;
using R = framework::Responder;
using shell::on_pool;

// The four difficulty overrides stay empty when opt_real yields nothing, which keeps "not given"
// apart from a given 0. The result holds either the computed values or a failure text.
void replay_pp(CallContext&, const Args& args, const R& reply) {
    mireloquin::replay::PpOverrides overrides;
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
    auto result = mireloquin::replay::replay_pp_compute(
        args.text("osu"), static_cast<std::uint32_t>(args.number("mods")), args.real("rate"),
        args.boolean("lazer"), overrides, states);
    if (auto* values = std::get_if<std::vector<double>>(&result)) reply.ok(*values);
    else reply.fail(std::get<std::string>(result));
}

// Blocking work of a task row on the pool, in no order; an exception there fails the command.
framework::Bytes as_bytes(const std::string& s) { return framework::Bytes(s.begin(), s.end()); }

// The optional is a failure, not a result: empty means success and answers null, while a text that
// is present fails the command.
void answer_nothing(const R& reply, const std::optional<std::string>& failure) {
    if (failure) reply.fail(*failure);
    else reply.ok(nullptr);
}

// The view borrows the call's body and owns nothing, so handlers copy it into a std::string before
// the bytes go to a pool job or into a pending video.
std::string_view raw_body(const CallContext& ctx) {
    // A JSON call in place of a raw one carries no bytes.
    if (!ctx.call.raw) return {};
    return {reinterpret_cast<const char*>(ctx.call.body.data()), ctx.call.body.size()};
}

// A folder the desktop does not name stays unset here, which leaves the choice of a fallback to
// app_videos_dir.
UserFolders user_folders() {
    const platform::MediaFolders m = platform::user_media_folders();
    UserFolders out;
    if (m.profile) out.profile = fs::path(*m.profile);
    if (m.videos) out.videos = fs::path(*m.videos);
    if (m.downloads) out.downloads = fs::path(*m.downloads);
    return out;
}

// Worked out afresh on each call. Callers test which alternative they hold before std::get, which
// throws on the wrong one.
std::variant<fs::path, std::string> videos_dir() { return app_videos_dir(user_folders()); }

// The clients' folders from the osu! area; none without it.
ClientPlaces client_places(const shell::Neighbours& n, shell::Host& host) {
    ClientPlaces places;
    places.stable_exe = n.find_stable_exe(host.data_dir());
    places.lazer_data = n.lazer_data_dir();
    return places;
}

// Parts of videos under way: the program's private cache folder, never a shared one.
std::variant<fs::path, std::string> parts_dir() {
#if MIRELOQUIN_REPLAY_WITH_FRAMEWORK
    // The cache folder is made private before its path is returned, so no piece can be written
    // there ahead of that step. Either failure comes back as text in place of the path.
    auto cache = framework::app_cache_dir(config::IDENTIFIER);
    if (!cache) return cache.error();
    const fs::path dir = cache.value() / "videos";
    if (auto made = framework::ensure_private_folder(dir); !made) return made.error();
    return dir;
#else
    return std::string("no private cache folder in this build");
#endif
}

// Created on first use and kept until the program ends, so what one recent_replays scan learns
// about the store's files is at hand for the next.
StoreVerdicts& store_verdicts() {
    static StoreVerdicts verdicts;
    return verdicts;
}

// The one set of unfinished videos: video_part, video_finish and video_drop arrive as separate
// calls and must reach the same object.
PendingVideos& pending_videos() {
    static PendingVideos videos;
    return videos;
}

// An empty list gives "[]". The texts must be valid UTF-8 already, since dump throws on other
// bytes.
std::string json_texts(const std::vector<std::string>& texts) {
    return nlohmann::json(texts).dump();
}

}  // namespace

// Handlers that need another area keep a reference to j.neighbours(), so that object must outlive
// the handlers registered here.
void install(shell::Joins& j) {
    j.provide("replay_pp", replay_pp);

    j.provide("read_replay", [](CallContext&, const Args& args, const R& reply) {
        auto read = read_replay(args.text("path"));
        if (read.bytes) reply.bytes(as_bytes(*read.bytes));
        else reply.fail(read.error);
    });
    // The start folder is copied out of args because the chooser opens later, on the main thread.
    // The answer comes later still, from the chooser's own callback.
    j.provide("pick_replay", [](CallContext& ctx, const Args& args, const R& reply) {
        ctx.host.run_on_main([start = args.opt_text("start").value_or(""), reply] {
            // Glob patterns are case-sensitive, so each letter is listed in both cases:
            // "*.[oO][sS][rR]" matches a.osr as well as a.OSR.
            platform::FileChoice choice{
                "Open a replay",
                start,
                {{"osu! replays (*.osr, *.osrec)", {"*.[oO][sS][rR]", "*.[oO][sS][rR][eE][cC]"}},
                 {"All files", {"*"}}}};
            platform::choose_file(choice, [reply](std::optional<std::string> file) {
                // Closing the chooser without a file answers null, which a caller can tell from a
                // failure.
                if (file) reply.ok(*file);
                else reply.ok(nullptr);
            });
        });
    });
    j.provide("pick_replay_close", [](CallContext&, const Args&, const R& reply) {
        platform::close_last_file_chooser();
        reply.ok(nullptr);
    });

    // The candidates are settled in the handler, where args and the neighbours are at hand; just
    // the scan goes to the pool, and it owns its list.
    j.provide("replay_folders", [&slots = j.neighbours()](CallContext& ctx, const Args& args,
                                                          const R& reply) {
        auto candidates =
            replay_folder_candidates(client_places(slots, ctx.host), args.texts("extra"));
        on_pool(ctx.host, "replay_folders", reply, [candidates = std::move(candidates), reply] {
            reply.ok_text(scan_replay_folders(candidates));
        });
    });
    j.provide("recent_replays", [&slots = j.neighbours()](CallContext& ctx, const Args& args,
                                                          const R& reply) {
        const ClientPlaces places = client_places(slots, ctx.host);
        std::optional<fs::path> store;
        // The store is the "files" folder inside the lazer data folder; without that data folder
        // the scan gets no store and works on the recent folders alone.
        if (places.lazer_data) store = *places.lazer_data / "files";
        on_pool(ctx.host, "recent_replays", reply,
                [folders = recent_replay_folders(places), store, limit = args.number("limit"),
                 reply] {
                    // The clock is read inside the job, so "now" is the start of the scan and not
                    // the moment the job was queued.
                    struct timespec now {};
                    ::clock_gettime(CLOCK_REALTIME, &now);
                    reply.ok_text(recent_replays_scan(folders, store, limit, now, store_verdicts()));
                });
    });
    j.provide("upload_replay_file", [&slots = j.neighbours()](CallContext&, const Args& args,
                                                              const R& reply) {
        auto result = upload_replay_file(args.text("path"), args.boolean("onlyRooms"),
                                         args.text("token"), slots.upload_replay);
        // A service reply answers ok whatever its HTTP status: a 403 goes out with its status and
        // body in the JSON. Only a text in place of a reply fails the command.
        if (const auto* r = std::get_if<shell::ServiceReply>(&result))
            reply.ok_text(shell::http_reply_json(r->status, r->body));
        else reply.fail(std::get<std::string>(result));
    });
    j.provide("find_new_replays",
              [&slots = j.neighbours()](CallContext&, const Args& args, const R& reply) {
                  // Without a current osu! program the search still runs, with an empty exe.
                  std::optional<fs::path> exe;
                  if (auto found = slots.current_osu_exe()) exe = fs::path(*found);
                  reply.ok_text(json_texts(find_new_replays(exe, args.number("sinceMs"))));
              });

    // Without a videos folder there is nowhere to save, so the command fails before any bytes are
    // copied or a job is queued.
    j.provide("save_rec", [](CallContext& ctx, const Args&, const R& reply) {
        auto dir = videos_dir();
        if (auto* error = std::get_if<std::string>(&dir)) {
            reply.fail(*error);
            return;
        }
        // The name and the body are copied into the closure, because the job can run after the
        // handler has returned and the call's buffers are gone.
        on_pool(ctx.host, "save_rec", reply,
                [folder = recordings_dir(std::get<fs::path>(dir)),
                 name = shell::raw_header(ctx, "x-name"), bytes = std::string(raw_body(ctx)),
                 reply] {
                    auto saved = store_rec(folder, name, bytes);
                    if (auto* path = std::get_if<fs::path>(&saved)) reply.ok(path_text(*path));
                    else reply.fail(std::get<std::string>(saved));
                });
    });
    j.provide("saved_recs", [](CallContext& ctx, const Args&, const R& reply) {
        auto dir = videos_dir();
        // Unlike save_rec, a listing without a videos folder is no failure: there are no
        // recordings to show, so it answers an empty list.
        if (std::holds_alternative<std::string>(dir)) {
            reply.ok_text("[]");
            return;
        }
        on_pool(ctx.host, "saved_recs", reply,
                [folder = recordings_dir(std::get<fs::path>(dir)), reply] {
                    reply.ok_text(list_saved_recs(folder));
                });
    });
    j.provide("read_rec", [](CallContext&, const Args& args, const R& reply) {
        auto read = read_rec(args.text("path"));
        if (read.bytes) reply.bytes(as_bytes(*read.bytes));
        else reply.fail(read.error);
    });

    j.provide("saved_videos", [](CallContext& ctx, const Args&, const R& reply) {
        auto dir = videos_dir();
        if (std::holds_alternative<std::string>(dir)) {
            reply.ok_text("[]");
            return;
        }
        // This lists the videos folder itself, whereas recordings are listed from recordings_dir.
        // A missing folder gives an empty list here too.
        on_pool(ctx.host, "saved_videos", reply, [folder = std::get<fs::path>(dir), reply] {
            reply.ok_text(list_saved_videos(folder));
        });
    });
    j.provide("open_video", [](CallContext& ctx, const Args& args, const R& reply) {
        // Checked here on the pool; the handler is started from the main loop, as links are.
        if (const auto failure = open_video(args.text("path"), [&](const fs::path& p) {
                ctx.host.run_on_main([path = p.string(), reply] {
                    answer_nothing(reply, platform::open_file(path));
                });
                // The empty result only says that the start was handed over. The real answer comes
                // from the closure on the main loop, so the handler replies itself just when
                // open_video reports a failure.
                return std::optional<std::string>();
            }))
            reply.fail(*failure);
    });
    // The outcome of the file manager call passes back through reveal_video, so one answer covers
    // both the path check and the call.
    j.provide("reveal_video", [](CallContext&, const Args& args, const R& reply) {
        answer_nothing(reply, reveal_video(args.text("path"), [](const fs::path& p) {
                           return platform::show_in_file_manager(p.string());
                       }));
    });
    j.provide("copy_video", [](CallContext& ctx, const Args& args, const R& reply) {
        // The path is checked before the main thread is involved, so a file that has gone or is no
        // mp4 fails at once with the fixed text.
        const auto file = existing_file_with(args.text("path"), {"mp4"});
        if (!file) {
            reply.fail(std::string(VIDEO_GONE));
            return;
        }
        // The clipboard belongs to the main thread.
        ctx.host.run_on_main([path = file->string(), reply] {
            answer_nothing(reply, platform::set_clipboard_file(path));
        });
    });
    // The videos_dir() variant goes in whole, which leaves a missing folder for delete_rec to
    // report. The file is moved to the trash and not unlinked.
    j.provide("delete_rec", [](CallContext&, const Args& args, const R& reply) {
        answer_nothing(reply, delete_rec(videos_dir(), args.text("path"), [](const fs::path& p) {
                           return platform::move_to_trash(p.string());
                       }));
    });

    // The piece is stored before the handler returns. Passed to on_pool it would lose its place in
    // the queue and could land after a later piece or after the drop. parts_dir is handed over as
    // a function, not called here.
    j.provide("video_part", [](CallContext& ctx, const Args&, const R& reply) {
        // Runs on the "video-uploads" queue, in call order with video_drop.
        answer_nothing(reply, pending_videos().store_part(parts_dir, shell::raw_header(ctx, "x-id"),
                                                          parse_x_at(shell::raw_header(ctx, "x-at")),
                                                          std::string(raw_body(ctx))));
    });
    j.provide("video_finish", [](CallContext& ctx, const Args&, const R& reply) {
        auto dir = videos_dir();
        if (auto* error = std::get_if<std::string>(&dir)) {
            reply.fail(*error);  // the video stays under way
            return;
        }
        // The body of this call becomes finish's head argument. The pool keeps no order, so a
        // video_part or video_drop sent after this call is not held back until finish is done.
        on_pool(ctx.host, "video_finish", reply,
                [folder = std::get<fs::path>(dir), id = shell::raw_header(ctx, "x-id"),
                 name = shell::raw_header(ctx, "x-name"), head = std::string(raw_body(ctx)),
                 reply] {
                    auto done = pending_videos().finish(folder, id, name, head);
                    if (auto* path = std::get_if<fs::path>(&done)) reply.ok(path_text(*path));
                    else reply.fail(std::get<std::string>(done));
                });
    });
    // Answers null without saying whether the id was known.
    j.provide("video_drop", [](CallContext&, const Args& args, const R& reply) {
        pending_videos().drop(args.text("id"));
        reply.ok(nullptr);
    });
}

}  // namespace replay
