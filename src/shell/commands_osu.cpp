// Commands of osu! installations and local game data. The osu! subsystem does their work; the
// synchronous ones read the game's files and the process list, so they run on the blocking pool.
#include "shell/commands_common.h"

namespace shell {

// None of these rows carries an operation, so each call that passes the argument checks, get_map
// for instance, fails with the not-built text until Dispatcher::provide hands over the subsystem's
// operation under exactly the same name.
std::vector<CommandRow> osu_commands() {
    using namespace rows;
    // Besides marking the owner, this picks the words in brackets at the end of that failure,
    // "osu! installations" from area_name.
    constexpr Area a = Area::osu;
    // Each pool row here names a queue, and rows with the same queue run in call order. The two
    // song-cache rows share one, so an info call sent after a clear runs after it, while neither
    // waits for the rows queued under "osu". Task rows name no queue, so nothing here orders them
    // against each other or against the pool.
    return {
        row("get_map", {arg("setId", Kind::u64)}, ResultKind::text, Runs::task, a),
        row("play_map", {app(), arg("beatmapId", Kind::u64), opt("setId", Kind::u64)},
            ResultKind::text, Runs::task, a),
        row("spectate", {arg("username", Kind::text), opt("userId", Kind::u64)}, ResultKind::text,
            Runs::pool, a, "osu"),
        row("have_map", {app(), arg("setId", Kind::u64)}, ResultKind::three_valued, Runs::pool, a,
            "osu"),
        row("map_file",
            {app(), arg("beatmapId", Kind::u64), opt("setId", Kind::u64), arg("path", Kind::text)},
            ResultKind::raw_bytes, Runs::task, a),
        row("local_map", {app(), arg("md5", Kind::text)}, ResultKind::record_or_nothing, Runs::task,
            a),
        row("launch_osu", {app(), arg("which", Kind::text)}, ResultKind::nothing, Runs::pool, a,
            "osu"),
        row("open_osu_map", {arg("beatmapId", Kind::u64)}, ResultKind::nothing, Runs::main, a),
        row("local_map_bg", {app(), arg("md5", Kind::text)}, ResultKind::raw_bytes, Runs::task, a),
        row("lazer_scaling", {}, ResultKind::record_or_nothing, Runs::pool, a, "osu"),
        row("launcher_info", {app()}, ResultKind::record, Runs::pool, a, "osu"),
        row("load_osu_file", {app(), arg("beatmapId", Kind::u64), opt("setId", Kind::u64)},
            ResultKind::text, Runs::task, a),
        row("load_map_audio",
            {app(), arg("beatmapId", Kind::u64), opt("setId", Kind::u64), opt("md5", Kind::text)},
            ResultKind::raw_bytes, Runs::task, a),
        row("map_storyboard", {app(), arg("beatmapId", Kind::u64), opt("setId", Kind::u64)},
            ResultKind::record, Runs::task, a),
        row("song_cache_info", {app()}, ResultKind::record, Runs::pool, a, "song-cache"),
        row("osu_collections", {app()}, ResultKind::record, Runs::task, a),
        row("song_cache_clear", {app()}, ResultKind::nothing, Runs::pool, a, "song-cache"),
    };
}

}  // namespace shell
