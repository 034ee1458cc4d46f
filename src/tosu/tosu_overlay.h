// The in-game overlay's status and switching: whether tosu's in-game overlay is on and running,
// whether the program's counter is installed, current and placed in the active profile, whether
// tosu must restart to take its settings, and the game size the counter is placed at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.h"
#include "platform/processes.h"
#include "tosu/env.h"

namespace tosu {

struct GameSize {
    std::uint32_t w = 0, h = 0;
};

// What osu!stable's configuration says: fullscreen or not, and its size (nothing when unknown).
struct StableWindow {
    bool fullscreen = false;
    std::optional<GameSize> size;
};

struct OverlayInputs {
    std::optional<TosuFolders> folders;
    std::string key;                     // the stream key
    GameSize measured;                   // the stream state's game size, 0 when not measured
    std::optional<StableWindow> stable;  // nothing when osu!stable or its settings are unknown
    std::optional<std::filesystem::path> data_dir;
    std::vector<platform::ProcessInfo> processes;
    std::function<std::optional<std::uint64_t>(std::uint32_t pid)> start_time_of;  // ms since 1970
    std::uint64_t now_ms = 0;
    std::uint64_t counter_seen_ms = 0;  // 0: never since the program started
};

// The counter's entry in the active in-game profile, whole, or nothing.
std::optional<nlohmann::json> ingame_profile_has_counter(std::string_view values_json);

// The configured fullscreen size, then a measured size of at least 200 by 200 (kept in
// game_size.json), then the kept size, then osu!stable's window size, then 1920 by 1080.
GameSize game_size(const OverlayInputs& in);

bool needs_restart(std::optional<std::uint64_t> env_mtime_s, std::optional<std::uint64_t> start_s,
                   bool enabled, bool engine, std::uint64_t now_s);

nlohmann::json tosu_overlay_status(const OverlayInputs& in);

// {"restart": ...}; "tosu not found — set its location first", or the first file error.
framework::Result<nlohmann::json> tosu_overlay_install(
    const std::optional<TosuFolders>& folders, const std::string& key, std::uint64_t now_s,
    const std::function<void()>& stream_set_enabled, const std::function<bool()>& tosu_running);

// True when the program's counter was removed; "tosu not found" without tosu.
framework::Result<bool> tosu_overlay_remove(const std::optional<TosuFolders>& folders);

inline constexpr std::string_view OVERLAY_ENV_BACKUP_NAME = "tosu.env.bak-before-overlay";

}  // namespace tosu
