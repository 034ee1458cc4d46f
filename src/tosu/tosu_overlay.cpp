/*
 * Reports the state of tosu's in-game overlay as JSON, and installs or removes the program's
 * counter in it. tosu_overlay_status combines tosu's files, the process list and the times in
 * OverlayInputs; through game_size it may also write game_size.json. tosu_overlay_install edits
 * tosu.env, writes the counter folder and then turns the stream on. The writes made here to
 * tosu.env, its backup and game_size.json each hold that file's file_lock.
 */
#include "tosu/tosu_overlay.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/os_error.h"
#include "platform/read_file.h"
#include "platform/text.h"
#include "tosu/counter_folder.h"
#include "tosu/files.h"
#include "tosu/find.h"

namespace tosu {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::optional<GameSize> kept_size(const fs::path& file) {
    const auto text = platform::read_file(file);
    if (!text) return std::nullopt;
    // With exceptions off, broken JSON gives a discarded value, which is then treated like a
    // missing file.
    const auto v = json::parse(*text, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    const auto w = v.find("w"), h = v.find("h");
    // Only non-negative integers pass; -5 or 1920.0 is refused.
    if (w == v.end() || h == v.end() || !w->is_number_unsigned() || !h->is_number_unsigned())
        return std::nullopt;
    const auto ww = w->get<std::uint64_t>(), hh = h->get<std::uint64_t>();
    // Checked while still 64 bits wide: 4294968296 would otherwise be cut down to 1000.
    if (ww < 200 || hh < 200 || ww > UINT32_MAX || hh > UINT32_MAX) return std::nullopt;
    return GameSize{static_cast<std::uint32_t>(ww), static_cast<std::uint32_t>(hh)};
}

std::optional<std::uint64_t> mtime_s(const fs::path& file) {
    struct stat st {};
    // A time before 1970 counts as unknown, since the cast would turn it into a huge number.
    if (::stat(file.c_str(), &st) != 0 || st.st_mtime < 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_mtime);
}

bool names_match(const platform::ProcessInfo& p, bool (*matches)(std::string_view)) {
    for (const auto& n : p.names)
        if (matches(n)) return true;
    return false;
}

}  // namespace

std::optional<json> ingame_profile_has_counter(std::string_view values_json) {
    const auto v = json::parse(values_json, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    std::string active = "default";
    if (auto it = v.find("ingame_profile"); it != v.end() && it->is_string()) active = *it;
    const auto profiles = v.find("profiles");
    if (profiles == v.end() || !profiles->is_array() || profiles->empty()) return std::nullopt;
    // The first profile stands in when no id matches: with ingame_profile "b" and profiles "a" and
    // "c", "a" is searched.
    const json* profile = &profiles->front();
    for (const auto& p : *profiles)
        if (p.is_object() && p.contains("id") && p["id"].is_string() && p["id"] == active) {
            profile = &p;
            break;
        }
    if (!profile->is_object()) return std::nullopt;
    const auto overlays = profile->find("overlays");
    if (overlays == profile->end() || !overlays->is_array() || overlays->empty())
        return std::nullopt;
    for (const auto& e : *overlays)
        if (e.is_object() && e.contains("folderName") && e["folderName"].is_string() &&
            e["folderName"] == COUNTER_FOLDER)
            return e;
    return std::nullopt;
}

GameSize game_size(const OverlayInputs& in) {
    // A configured fullscreen size wins over any measurement and is not written to game_size.json.
    if (in.stable && in.stable->fullscreen && in.stable->size) return *in.stable->size;
    const auto file =
        in.data_dir ? std::optional<fs::path>(*in.data_dir / "game_size.json") : std::nullopt;
    // Both sides must reach 200: 1280 by 150 is passed over and the kept size is tried instead.
    if (in.measured.w >= 200 && in.measured.h >= 200) {
        if (file) {
            // The same lock guards the read below. A failed write is ignored, because the measured
            // size is still good for this call.
            std::lock_guard guard(file_lock(*file));
            (void)replace_file(*file, "{\"w\":" + std::to_string(in.measured.w) +
                                          ",\"h\":" + std::to_string(in.measured.h) + "}");
        }
        return in.measured;
    }
    if (file) {
        std::lock_guard guard(file_lock(*file));
        if (auto kept = kept_size(*file)) return *kept;
    }
    if (in.stable && in.stable->size) return *in.stable->size;
    return {1920, 1080};
}

// Gives two reasons to restart, both counted from tosu's start. With a start at 1000, an env file
// changed at 1021 is newer than what tosu read, while one changed at 1020 is still within the
// margin. An enabled overlay whose process is absent at 1026 or later has not come up. Without a
// start time the answer is false.
bool needs_restart(std::optional<std::uint64_t> env_mtime_s, std::optional<std::uint64_t> start_s,
                   bool enabled, bool engine, std::uint64_t now_s) {
    if (!start_s) return false;
    if (env_mtime_s && *env_mtime_s > *start_s + 20) return true;
    return enabled && now_s > *start_s + 25 && !engine;
}

json tosu_overlay_status(const OverlayInputs& in) {
    if (!in.folders) return json{{"tosu", false}};
    const auto& f = *in.folders;
    const auto size = game_size(in);
    std::optional<json> entry;
    if (const auto text = platform::read_file(f.dir / "settings" / "__ingame__.values.json"))
        entry = ingame_profile_has_counter(*text);
    const auto env_mtime = mtime_s(f.dir / "tosu.env");
    // Uses the env text read when the folders were found, while the modification time above is
    // taken now.
    const bool enabled = env_value(f.env_text, "ENABLE_INGAME_OVERLAY") == "true";
    bool engine = false, running = false;
    std::optional<std::uint64_t> start_s;
    for (const auto& p : in.processes) {
        if (names_match(p, is_overlay_name)) engine = true;
        if (names_match(p, is_tosu_name)) {
            running = true;
            const auto ms = in.start_time_of ? in.start_time_of(p.pid) : std::nullopt;
            // Whole seconds, to compare with file times. If several processes match, the last in
            // the list decides, even when its start time is unknown.
            start_s = ms ? std::optional<std::uint64_t>(*ms / 1000) : std::nullopt;
        }
    }
    const std::uint64_t now_s = in.now_ms / 1000;
    json seen = nullptr;
    // A counter seen later than now_ms gives 0 instead of an unsigned wraparound; 5000 seen at
    // 9500 gives 4. Null means it was never seen.
    if (in.counter_seen_ms != 0)
        seen = in.now_ms > in.counter_seen_ms ? (in.now_ms - in.counter_seen_ms) / 1000 : 0;
    return json{
        {"tosu", true},
        {"running", running},
        {"enabled", enabled},
        {"keybind",
         env_value(f.env_text, "INGAME_OVERLAY_KEYBIND").value_or("Control + Shift + Space")},
        {"installed", counter_page_current(f.static_dir, in.key)},
        {"foreign", counter_folder_state(f.static_dir)},
        {"counter_seen_s", seen},
        {"needs_restart", running && needs_restart(env_mtime, start_s, enabled, engine, now_s)},
        {"engine", engine},
        {"placed", entry.has_value()},
        {"entry", entry ? *entry : json(nullptr)},
        {"w", size.w},
        {"h", size.h},
    };
}

// The steps run in order and stop at the first error, so the stream is turned on only once the env
// file and the counter are in place. An env edit already written stays if a later step fails.
framework::Result<json> tosu_overlay_install(const std::optional<TosuFolders>& folders,
                                             const std::string& key, std::uint64_t now_s,
                                             const std::function<void()>& stream_set_enabled,
                                             const std::function<bool()>& tosu_running) {
    if (!folders) return framework::fail("tosu not found \u2014 set its location first");
    const fs::path env = folders->dir / "tosu.env";
    bool changed = false;
    {
        std::lock_guard guard(file_lock(env));
        // Read again under the lock: the text may have changed since the folders were found.
        const auto now_text = platform::read_file(env);
        const std::string before = now_text ? platform::utf8_lossy(*now_text) : std::string();
        auto edit = env_set(before, "ENABLE_INGAME_OVERLAY", "true");
        changed = edit.changed;
        // Only a value of exactly 40 is raised to 150; any other rate is left as it is.
        if (env_value(edit.text, "POLL_RATE") == "40") {
            auto poll = env_set(edit.text, "POLL_RATE", "150");
            changed = changed || poll.changed;
            edit.text = std::move(poll.text);
        }
        // An env file that already fits is not rewritten. That keeps its modification time, which
        // needs_restart would otherwise take for a change.
        if (changed) {
            if (now_text) {
                // Saves the bytes as read, before the UTF-8 clean-up, and before tosu.env is
                // replaced. A failed backup does not stop the install, and each later change
                // overwrites the backup.
                std::lock_guard backup(file_lock(folders->dir / OVERLAY_ENV_BACKUP_NAME));
                (void)replace_file(folders->dir / OVERLAY_ENV_BACKUP_NAME, *now_text);
            }
            if (auto w = replace_file(env, edit.text); !w) return framework::fail(w.error());
        }
    }
    std::error_code ec;
    fs::create_directories(folders->static_dir, ec);
    if (ec) return framework::fail(platform::os_error_text(ec));
    if (auto r = install_counter_folder(folders->static_dir, key, now_s); !r)
        return framework::fail(r.error());
    stream_set_enabled();
    // tosu_running is asked only when the env text changed; a new counter folder alone does not
    // call for a restart.
    return json{{"restart", changed && tosu_running()}};
}

framework::Result<bool> tosu_overlay_remove(const std::optional<TosuFolders>& folders) {
    if (!folders) return framework::fail("tosu not found");
    // Makes no edit to tosu.env, so the overlay setting and poll rate from the install remain.
    return remove_counter_folder(folders->static_dir);
}

}  // namespace tosu
