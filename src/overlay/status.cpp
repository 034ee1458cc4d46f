/*
 * Gathers one JSON snapshot from a watch taken by value, the exclusive-fullscreen atomics and the
 * shared status value.
 */
#include "overlay/status.h"

#include "overlay/loop.h"
#include "shell/shared_state.h"

namespace overlay {

nlohmann::json overlay_env(OsuWatch watch, std::uint64_t now_ms) {
    nlohmann::json out = nlohmann::json::object();
    const std::uint64_t seen = EXCLUSIVE_SEEN_MS.load();
    // A clock behind the stored time gives 0 instead of wrapping round.
    const std::uint64_t since = now_ms > seen ? now_ms - seen : 0;
    // Recent means under 15 minutes; a stored 0 means not seen.
    out["exclusive_recent"] = seen != 0 && since < 900000;
    // Must come first: its scan fills the pid and path read below.
    const OsuWindowRect r = find_osu_window(watch);
    const bool running = watch.knows_osu();
    out["running"] = running;
    out["visible"] = r.found;
    out["stable"] = running && osu_is_stable(watch);
    out["focused"] = running && osu_holds_foreground(watch);
    out["exclusive_now"] = watch.windows && watch.windows->exclusive_fullscreen();
    out["forced"] = shell::FORCE_EXCLUSIVE.load();
    out["w"] = r.found ? nlohmann::json(r.w) : nlohmann::json(nullptr);
    out["h"] = r.found ? nlohmann::json(r.h) : nlohmann::json(nullptr);
    {
        std::lock_guard lock(STATUS_SNAPSHOT.lock);
        out["diag"] = STATUS_SNAPSHOT.value;
    }
    return out;
}

}  // namespace overlay
