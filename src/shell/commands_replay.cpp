// Commands of replays and videos. Their work belongs to the replay subsystem; file reads, folder
// listings and child processes run on the blocking pool, in call order per folder.
#include "shell/commands_common.h"

namespace shell {

std::vector<CommandRow> replay_commands() {
    using namespace rows;
    constexpr Area a = Area::replay;
    return {
        row("save_rec", {raw()}, ResultKind::text, Runs::task, a),
        row("read_rec", {arg("path", Kind::text)}, ResultKind::raw_bytes, Runs::pool, a,
            "replay-files"),
        row("replay_pp",
            {arg("osu", Kind::text), arg("mods", Kind::u32), arg("rate", Kind::real),
             arg("lazer", Kind::boolean), opt("cs", Kind::real32), opt("ar", Kind::real32),
             opt("od", Kind::real32), opt("hp", Kind::real32), arg("states", Kind::score_states)},
            ResultKind::reals, Runs::pool, a),
        row("open_video", {arg("path", Kind::text)}, ResultKind::nothing, Runs::pool, a,
            "replay-files"),
        // One ordered queue for a video's pieces and its drop: a drop sent after a piece
        // always finds that piece stored, and so deletes it with the rest.
        row("video_part", {raw()}, ResultKind::nothing, Runs::pool, a, "video-uploads"),
        row("video_drop", {arg("id", Kind::text)}, ResultKind::nothing, Runs::pool, a,
            "video-uploads"),
        row("copy_video", {arg("path", Kind::text)}, ResultKind::nothing, Runs::task, a),
        row("saved_recs", {}, ResultKind::record, Runs::task, a),
        row("delete_rec", {arg("path", Kind::text)}, ResultKind::nothing, Runs::pool, a,
            "replay-files"),
        row("read_replay", {arg("path", Kind::text)}, ResultKind::raw_bytes, Runs::pool, a,
            "replay-files"),
        row("pick_replay", {opt("start", Kind::text)}, ResultKind::text_or_nothing, Runs::task, a),
        row("saved_videos", {}, ResultKind::record, Runs::task, a),
        row("video_finish", {raw()}, ResultKind::text, Runs::task, a),
        row("reveal_video", {arg("path", Kind::text)}, ResultKind::nothing, Runs::pool, a,
            "replay-files"),
        row("recent_replays", {app(), arg("limit", Kind::u64)}, ResultKind::record, Runs::task, a),
        row("replay_folders", {app(), arg("extra", Kind::texts)}, ResultKind::record, Runs::task,
            a),
        row("find_new_replays", {arg("sinceMs", Kind::u64)}, ResultKind::texts, Runs::pool, a,
            "replay-files"),
        row("pick_replay_close", {}, ResultKind::nothing, Runs::main, a),
        // The uploads wait on the network (up to 60 s): the blocking pool, in no order.
        row("upload_replay_file",
            {arg("path", Kind::text), arg("onlyRooms", Kind::boolean), arg("token", Kind::text)},
            ResultKind::record, Runs::pool, a),
        row("upload_replay_bytes",
            {arg("bytes", Kind::bytes), arg("onlyRooms", Kind::boolean), opt("keep", Kind::boolean),
             arg("token", Kind::text)},
            ResultKind::record, Runs::pool, a),
    };
}

}  // namespace shell
