/*
 * Connects the osu! functions to the rest of the program in two ways: as functions other areas can
 * call through the neighbours, and as named commands that read arguments and answer through a
 * responder. The helpers before install build the inputs those functions need from the host and
 * the neighbours, and turn their results into answers. Commands that download, read map files or
 * use the map lookup run on the pool, while the rest answer inside the handler. Jobs take their
 * arguments by value before they start and refer to the host, where they need it, by reference.
 */
#include "osu/install.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "osu/collections.h"
#include "osu/installations/clients.h"
#include "osu/installations/executables.h"
#include "osu/installations/lazer_scaling.h"
#include "osu/installations/settings_files.h"
#include "osu/localmap/lazer_map.h"
#include "osu/localmap/local_map.h"
#include "osu/maps/curl_child.h"
#include "osu/maps/download.h"
#include "osu/maps/map_files.h"
#include "osu/maps/map_folder.h"
#include "osu/maps/storyboard.h"
#include "osu/realm/lazer_tables.h"
#include "osu/songs/song_cache.h"
#include "osu/spectate.h"
#include "osu/text.h"
#include "platform/desktop.h"
#include "platform/processes.h"
#include "shell/neighbours.h"
#include "shell/system_services.h"

#if MIRELOQUIN_OSU_WITH_FRAMEWORK
#include "config/app_config.h"
#include "framework/paths.h"
#endif

#ifndef MIRELOQUIN_WINE_LOADER
// Empty means no loader, and client_start_request then starts the executable itself.
#define MIRELOQUIN_WINE_LOADER ""
#endif
#ifndef MIRELOQUIN_CURL
#define MIRELOQUIN_CURL "/usr/bin/curl"
#endif
#ifndef MIRELOQUIN_MIRROR_FIRST
// Only the first name is tested, so a build that defines it must define the second and third as
// well.
#define MIRELOQUIN_MIRROR_FIRST ""
#define MIRELOQUIN_MIRROR_SECOND ""
#define MIRELOQUIN_MIRROR_THIRD ""
#endif

namespace osu {

namespace {

using shell::Args;
using shell::CallContext;
using R = framework::Responder;
using shell::on_pool;

constexpr std::string_view NOT_IN_SONGS_TEXT = "not in the Songs folder";

// The starter handed to launch_osu: it returns the error text of a failed start, or nothing when
// the start worked. The working folder is set only when the request has one.
std::optional<std::string> start_client(const StartRequest& req) {
    platform::DetachedStart start;
    start.program = req.program;
    start.args = req.args;
    if (req.working_dir) start.working_dir = req.working_dir->string();
    return platform::start_detached(start).error;
}

// The data folder is fetched once and copied into both finders, so they hold no reference to the
// host.
ClientFinders finders(shell::Host& host) {
    auto data = host.data_dir();
    ClientFinders f;
    f.stable = [data] { return find_stable_exe(data); };
    f.lazer = [data] { return find_lazer_exe(data); };
    return f;
}

std::optional<std::filesystem::path> local_data_dir(shell::Host& host) { return host.local_data_dir(); }

// Everything taken from the host is copied into the functions here, so the sources can move into a
// pool job and outlive the handler. The searches themselves run only when the lookup calls them.
MapLookupSources map_sources(shell::Host& host) {
    MapLookupSources s;
    s.lazer_data_dir = [] { return lazer_data_dir(); };
    // A database that cannot be read now is a miss; the lookup goes on with osu!stable.
    s.lazer_find = [](const std::filesystem::path& dir,
                      const std::string& md5) -> std::optional<LocalMapHead> {
        auto got = realm_find_lazer_map(dir, md5);
        if (!got) return std::nullopt;
        return std::move(got.value());
    };
    s.stable_exe = [data = host.data_dir()] { return find_stable_exe(data); };
    s.local_data_dir = [local = local_data_dir(host)] { return local; };
    return s;
}

// One look at the running osu! through the game watch: its process, its window and which client
// it is.
RunningOsu running_osu(const shell::Neighbours& n) {
    // Taking all three fields from one look keeps the window and the client kind from
    // contradicting each other when osu! starts or closes in between.
    const shell::OsuLook look = n.osu_watch()();
    RunningOsu r;
    r.window = look.window;
    r.process = look.process;
    r.stable = look.stable;
    return r;
}

// Searches anew on each call, so a client remembered since the last command is found without a
// restart.
std::optional<std::filesystem::path> stable_exe_of(shell::Host& host) {
    return find_stable_exe(host.data_dir());
}

// Blocking work on the pool; an exception there fails the command with its description.
// The program's private cache folder ($XDG_CACHE_HOME/<app id>), never a shared temporary one.
std::optional<std::filesystem::path> maps_cache_dir() {
#if MIRELOQUIN_OSU_WITH_FRAMEWORK
    auto root = framework::app_cache_dir(config::IDENTIFIER);
    if (root) return root.value() / "mireloquin-maps";
#endif
    // Reached without the framework or when the cache folder cannot be named; fetch_set and
    // load_osu_file_row turn it into their "unknown path" failure.
    return std::nullopt;
}

// Turns the result round: nothing means the target was opened, a text means it was not. Callers
// can therefore write "if (auto failure = ...)".
std::optional<std::string> open_in_osu(shell::Host& host, const std::string& target) {
    const auto status = shell::shell_open(host, target);
    if (status) return std::nullopt;
    return status.error();
}

// Blocks until the download has ended, so get_map and play_map call it from the pool. The host is
// captured by reference and has to live at least that long.
std::variant<std::string, DownloadFailure> fetch_set(shell::Host& host, std::uint64_t set_id) {
    const auto cache = maps_cache_dir();
    if (!cache) return DownloadFailure{"unknown path"};
    SetDownload d;
    d.mirrors = mirror_set_prefixes(MIRELOQUIN_MIRROR_FIRST, MIRELOQUIN_MIRROR_SECOND,
                                    MIRELOQUIN_MIRROR_THIRD);
    d.cache_dir = *cache;
    d.curl = child_curl(MIRELOQUIN_CURL);
    d.shell_open = [&host](const std::string& target) { return open_in_osu(host, target); };
    return download_map_set(d, set_id);
}

// Shared by get_map and play_map: a failure's text fails the command, and the plain string is sent
// as the result.
void answer_download(const R& reply, std::variant<std::string, DownloadFailure> got) {
    if (auto* f = std::get_if<DownloadFailure>(&got)) reply.fail(std::move(f->text));
    else reply.ok(std::get<std::string>(got));
}

// A present but empty byte string still counts as success; only an absent one sends the failure
// text.
void answer_bytes(const R& reply, CappedRead read) {
    if (read.bytes) reply.bytes(framework::Bytes(read.bytes->begin(), read.bytes->end()));
    else reply.fail(std::move(read.failure));
}

// Puts together the places a map's text can come from, the Songs folder and the online area, and
// leaves the choice between them to load_osu_file.
void load_osu_file_row(const shell::Neighbours& n,
                       const std::optional<std::filesystem::path>& stable_exe, std::uint64_t b,
                       std::uint64_t s, const R& reply) {
    // Checked before any source is built, so the command needs a cache folder even for a map that
    // is in Songs.
    const auto cache = maps_cache_dir();
    if (!cache) {
        reply.fail("unknown path");
        return;
    }
    OsuFileSources src;
    // map_folder gives the folder and the text of the map found in it; only the text is needed
    // here.
    src.songs_text = [exe = stable_exe](std::uint64_t set, std::uint64_t beatmap)
        -> std::optional<std::string> {
        auto found = map_folder(exe, set, beatmap);
        if (!found) return std::nullopt;
        return std::move(found->second);
    };
    // The parent drops the "mireloquin-maps" part, so the online area gets the program's own cache
    // folder and not the one for downloaded sets. Without an offer the three fields stay unset and
    // Songs is the only source.
    if (auto online = n.online_osu_file(cache->parent_path(), b)) {
        src.cache_file = std::move(online->cache_file);
        src.is_osu_text = std::move(online->is_osu_text);
        src.fetch = std::move(online->fetch);
    }
    auto got = load_osu_file(src, osu_file_misses(), b, s);
    if (auto* f = std::get_if<Failure>(&got)) reply.fail(std::move(f->text));
    else reply.ok(std::get<std::string>(got));
}

// Offers load_map_audio three sources: the local lookup by MD5, the Songs folder by ids, and the
// online area together with the song cache folder. Success is sent as bytes, not as text.
void load_map_audio_row(const shell::Neighbours& n, shell::Host& host, std::uint64_t b,
                        std::uint64_t s,
                        const std::optional<std::string>& md5, const R& reply) {
    MapAudioSources src;
    src.local_audio = [sources = map_sources(host)](const std::string& m) {
        return map_audio_local(
            [&sources](const std::string& key) -> std::optional<std::filesystem::path> {
                const auto map = map_lookup().find(sources, key);
                // A known map without an audio path gives the same answer as an unknown map.
                return map ? map->audio : std::nullopt;
            },
            m);
    };
    // The executable is searched for once, when the source is built, and the lambda keeps the
    // result.
    src.songs_audio = [exe = stable_exe_of(host)](std::uint64_t beatmap,
                                                  std::uint64_t set) -> std::optional<std::string> {
        const auto found = map_folder(exe, set, beatmap);
        if (!found) return std::nullopt;
        // Here both halves are used: the text of the map to find its audio, and the folder to find
        // the file in.
        return map_audio_file(found->first, found->second);
    };
    src.songs_cache_dir = songs_cache_dir(local_data_dir(host));
    src.online_audio = [&n](const std::filesystem::path& dir, std::uint64_t beatmap,
                            std::uint64_t set) -> Answer<std::string> {
        // Storing is passed in as a function, so the online area can put a song into the cache
        // without naming osu! code itself.
        auto got = n.online_map_audio(
            dir, beatmap, set,
            [](const std::filesystem::path& d, std::uint64_t budget,
               const std::filesystem::path& stored) { song_cache_store(d, budget, stored); });
        // The failure text is read only when there are no bytes.
        if (got.bytes) return std::move(*got.bytes);
        return Failure{std::move(got.failure)};
    };
    auto got = load_map_audio(src, b, s, md5);
    if (auto* f = std::get_if<Failure>(&got)) {
        reply.fail(std::move(f->text));
    } else {
        const auto& bytes = std::get<std::string>(got);
        reply.bytes(framework::Bytes(bytes.begin(), bytes.end()));
    }
}

}  // namespace

// Sets the neighbour functions first and then the commands. Several handlers keep a reference to
// the neighbours, so the object behind the joins must outlive every command.
void install(shell::Joins& j) {
    j.neighbours().current_osu_exe = []() -> std::optional<std::string> {
        const auto list = platform::make_process_list();
        // The list is made new on each call, and its names are refreshed before the processes are
        // read.
        list->refresh_names();
        const auto exe =
            current_osu_exe(list->processes(), platform::current_user_id(), local_user_folder());
        if (!exe) return std::nullopt;
        return exe->string();
    };
#if MIRELOQUIN_OSU_WITH_FRAMEWORK
    j.neighbours().stable_window = []() -> std::optional<shell::StableWindowCfg> {
        const auto data = framework::app_data_dir(config::IDENTIFIER);
        // A data folder that cannot be named becomes none: find_stable_exe then passes over the
        // remembered path and still tries the user's folder.
        const auto exe = find_stable_exe(data ? std::optional(data.value()) : std::nullopt);
        if (!exe) return std::nullopt;
        const auto got = stable_window_settings(exe->parent_path());
        if (!got) return std::nullopt;
        shell::StableWindowCfg out;
        out.fullscreen = got->fullscreen;
        // The size stays unset when the settings give none; fullscreen is reported either way.
        if (got->size) out.size = std::pair{got->size->width, got->size->height};
        return out;
    };
#endif
    // Handlers capture this reference and read the neighbours when a command runs, not now, so a
    // function that another area sets later is seen too.
    auto& n = j.neighbours();
    n.find_stable_exe = [](const std::optional<std::filesystem::path>& data) {
        return find_stable_exe(data);
    };
    n.find_lazer_exe = [](const std::optional<std::filesystem::path>& data) {
        return find_lazer_exe(data);
    };
    n.lazer_data_dir = [] { return lazer_data_dir(); };
    n.stable_user_cfg = [](const std::filesystem::path& dir) { return stable_user_cfg(dir); };
    // The same reading as the lazer_scaling command, but a missing value is an empty optional here
    // and null there.
    n.lazer_scaling = []() -> std::optional<nlohmann::json> {
        const auto s = lazer_scaling(lazer_data_dir(), roaming_user_folder());
        if (!s) return std::nullopt;
        return lazer_scaling_json(*s);
    };
    n.last_client = [](const std::optional<std::filesystem::path>& data) { return last_client(data); };
    n.remember_client = [](const std::optional<std::filesystem::path>& data, const std::string& exe,
                           bool stable) { remember_client(data, exe, stable); };
    n.lazer_skins = [](std::string_view bytes) -> shell::LazerSkinRows {
        auto got = realm::realm_skins(bytes);
        // The error and the rows go back in the same type, so the caller has to tell the two
        // apart.
        if (!got) return got.error();
        return std::move(got.value());
    };
    j.provide("have_map", [&n](CallContext& ctx, const Args& args, const R& reply) {
        const auto got = have_map(stable_exe_of(ctx.host), running_osu(n), args.number("setId"));
        // An empty result is sent as null, which a page can tell from an actual answer.
        reply.ok(got ? nlohmann::json(*got) : nlohmann::json(nullptr));
    });
    j.provide("spectate", [&n](CallContext& ctx, const Args& args, const R& reply) {
        const RunningOsu r = running_osu(n);
        // True only when a window is open and it belongs to osu!stable; an osu!lazer window counts
        // the same as none.
        auto got = spectate(r.window && r.stable, args.text("username"),
                            args.opt_number("userId"),
                            [&host = ctx.host](const std::string& link) {
                                return open_in_osu(host, link);
                            });
        if (auto* f = std::get_if<SpectateFailure>(&got)) reply.fail(std::move(f->text));
        else reply.ok(std::get<std::string>(got));
    });
    j.provide("osu_collections", [](CallContext& ctx, const Args&, const R& reply) {
        on_pool(ctx.host, "osu_collections", reply, [&host = ctx.host, reply] {
            CollectionSources src;
            // The clients are searched for inside the job as well, because that reads files and
            // tests paths.
            src.stable_exe = stable_exe_of(host);
            src.lazer_data_dir = lazer_data_dir();
            src.local_data_dir = local_data_dir(host);
            auto got = osu_collections_blocking(src);
            if (!got) reply.fail(got.error());
            else reply.ok(nlohmann::json(osu_collections_json(got.value())));
        });
    });
    j.provide("map_storyboard", [](CallContext& ctx, const Args& args, const R& reply) {
        // A missing setId becomes 0 and is passed on like that; map_file, play_map, load_osu_file
        // and load_map_audio do the same.
        on_pool(ctx.host, "map_storyboard", reply,
                [&host = ctx.host, b = args.number("beatmapId"),
                 s = args.opt_number("setId").value_or(0), reply] {
                    const auto found = map_folder(stable_exe_of(host), s, b);
                    if (!found) return reply.fail(std::string(NOT_IN_SONGS_TEXT));
                    // osb before files: the record's own order, which a plain object would sort.
                    reply.ok_text(
                        storyboard_files_json(collect_storyboard_files(found->first)).dump());
                });
    });
    j.provide("map_file", [](CallContext& ctx, const Args& args, const R& reply) {
        on_pool(ctx.host, "map_file", reply,
                [&host = ctx.host, b = args.number("beatmapId"),
                 s = args.opt_number("setId").value_or(0), path = args.text("path"), reply] {
                    const auto found = map_folder(stable_exe_of(host), s, b);
                    if (!found) return reply.fail(std::string(NOT_IN_SONGS_TEXT));
                    // Here the string is the failure and the path the success, the other way round
                    // from the download and .osu results, where the string is the good answer.
                    auto picture = map_picture_file(found->first, path);
                    if (auto* text = std::get_if<std::string>(&picture))
                        return reply.fail(std::move(*text));
                    answer_bytes(reply, read_capped_file(std::get<std::filesystem::path>(picture),
                                                         MAP_PICTURE_MAX_BYTES));
                });
    });
    j.provide("launcher_info", [](CallContext& ctx, const Args&, const R& reply) {
        // Both finders run in full on each call, so the answer follows clients that were added or
        // removed meanwhile.
        const LauncherInfo info = launcher_info(finders(ctx.host));
        reply.ok(nlohmann::json{{"lazer", info.lazer}, {"stable", info.stable}});
    });
    j.provide("launch_osu", [](CallContext& ctx, const Args& args, const R& reply) {
        // launch_osu finds, prepares and starts the client; any text it returns is a failure, and
        // no text means the start went through.
        if (auto failure = launch_osu(args.text("which"), finders(ctx.host),
                                      MIRELOQUIN_WINE_LOADER, start_client))
            reply.fail(std::move(*failure));
        else
            reply.ok(nullptr);
    });
    j.provide("lazer_scaling", [](CallContext&, const Args&, const R& reply) {
        const auto s = lazer_scaling(lazer_data_dir(), roaming_user_folder());
        reply.ok(s ? lazer_scaling_json(*s) : nlohmann::json(nullptr));
    });
    j.provide("open_osu_map", [](CallContext& ctx, const Args& args, const R& reply) {
        // Success means only that the link was handed over, not that osu! has shown the map.
        if (auto failure = open_in_osu(ctx.host, map_link(args.number("beatmapId"))))
            reply.fail(std::move(*failure));
        else
            reply.ok(nullptr);
    });
    j.provide("get_map", [](CallContext& ctx, const Args& args, const R& reply) {
        on_pool(ctx.host, "get_map", reply, [&host = ctx.host, set = args.number("setId"), reply] {
            answer_download(reply, fetch_set(host, set));
        });
    });
    j.provide("play_map", [&n](CallContext& ctx, const Args& args, const R& reply) {
        on_pool(ctx.host, "play_map", reply,
                [&n, &host = ctx.host, b = args.number("beatmapId"),
                 s = args.opt_number("setId").value_or(0), reply] {
                    PlayMapInputs in;
                    // A function and not a value, so that play_map sees the window as it is at the
                    // moment it asks.
                    in.osu_window = [&n] {
                        const RunningOsu r = running_osu(n);
                        return std::make_pair(r.window, r.stable);
                    };
                    // The executable is fixed when the job starts, but the map folder is searched
                    // for again on each question.
                    in.stable_has_map = [exe = stable_exe_of(host)](std::uint64_t set,
                                                                    std::uint64_t beatmap) {
                        return map_folder(exe, set, beatmap).has_value();
                    };
                    in.shell_open = [&host](const std::string& t) { return open_in_osu(host, t); };
                    // The same fetch as get_map, with the same cache folder, mirrors and way of
                    // opening the result.
                    in.download = [&host](std::uint64_t set) { return fetch_set(host, set); };
                    answer_download(reply, play_map(in, b, s));
                });
    });
    j.provide("load_osu_file", [&n](CallContext& ctx, const Args& args, const R& reply) {
        on_pool(ctx.host, "load_osu_file", reply,
                [&n, &host = ctx.host, b = args.number("beatmapId"),
                 s = args.opt_number("setId").value_or(0),
                 reply] { load_osu_file_row(n, stable_exe_of(host), b, s, reply); });
    });
    j.provide("load_map_audio", [&n](CallContext& ctx, const Args& args, const R& reply) {
        // Unlike setId, a missing md5 gets no replacement value: it reaches load_map_audio as an
        // empty optional.
        on_pool(ctx.host, "load_map_audio", reply,
                [&n, &host = ctx.host, b = args.number("beatmapId"),
                 s = args.opt_number("setId").value_or(0), md5 = args.opt_text("md5"),
                 reply] { load_map_audio_row(n, host, b, s, md5, reply); });
    });
    j.provide("song_cache_info", [](CallContext& ctx, const Args&, const R& reply) {
        // The folder is worked out just as in load_map_audio_row, so the figures are about the
        // songs stored there.
        const auto info = song_cache_info(songs_cache_dir(local_data_dir(ctx.host)));
        reply.ok(nlohmann::json(song_cache_info_json(info)));
    });
    j.provide("song_cache_clear", [](CallContext& ctx, const Args&, const R& reply) {
        // Nothing comes back from the clearing, so the command answers null in any case;
        // song_cache_info tells what is left.
        song_cache_clear(songs_cache_dir(local_data_dir(ctx.host)));
        reply.ok(nullptr);
    });
    j.provide("local_map", [](CallContext& ctx, const Args& args, const R& reply) {
        // map_sources runs in the handler and the job owns what it returns, so this job needs no
        // reference to the host.
        on_pool(ctx.host, "local_map", reply,
                [sources = map_sources(ctx.host), md5 = args.text("md5"), reply] {
                    // osu, beatmap_id, set_id, song: the reply's own order, not sorted.
                    reply.ok_text(local_map_json(map_lookup().find(sources, md5)).dump());
                });
    });
    j.provide("local_map_bg", [](CallContext& ctx, const Args& args, const R& reply) {
        on_pool(ctx.host, "local_map_bg", reply,
                [sources = map_sources(ctx.host), md5 = args.text("md5"), reply] {
                    // A missed lookup is passed on as it is, and read_map_background answers for
                    // it in the same form as for a picture it has read.
                    answer_bytes(reply, read_map_background(map_lookup().find(sources, md5)));
                });
    });
}

}  // namespace osu
