// The operations of other subsystems that the setup hook, the handlers and the shell's commands
// call. Each starts as the default named here (what the program does while that subsystem is not
// part of it); the subsystem replaces its members when the program starts, so neither the table
// nor the hook has to change for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/command_table.h"
#include "shell/host.h"
#include "shell/lazer_rows.h"
#include "shell/shared_state.h"

namespace shell {

struct OsuWindowRect {
    bool found = false;
    int x = 0, y = 0, w = 0, h = 0;
};

// What osu!stable's user settings say of its window: fullscreen or not, and the configured size
// (the fullscreen resolution in fullscreen, else the window's), nothing when unknown.
struct StableWindowCfg {
    bool fullscreen = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
};

// One look at the running osu! through a watch kept between looks: its process (the process list
// read again once the last read is over 1 s old), which client it is and its window.
struct OsuLook {
    bool process = false;  // an osu! process runs
    std::optional<std::uint32_t> pid;
    std::optional<std::string> exe_path;
    bool stable = false;    // its executable is known and is osu!stable's
    bool window = false;    // its largest visible window is there
    OsuWindowRect client;   // that window's client area; found only with the window
};
using OsuLooker = std::function<OsuLook()>;

// The skins of osu!lazer's database, or the failure text.
using LazerSkinRows = std::variant<std::vector<LazerSkinRow>, std::string>;

// One request's answer from the online service: its HTTP status (0 when there was none readable)
// and body, or the failure text for the player.
struct ServiceReply {
    std::uint16_t status = 0;
    std::string body;
};
using ServiceAnswer = std::variant<ServiceReply, std::string>;

// A map's file from the program's cache or fetched: its bytes, else the failure text.
struct FetchedBytes {
    std::optional<std::string> bytes;
    std::string failure;
};

// Where the .osu text of a beatmap is kept once fetched, how a kept text is recognised, and the
// fetch from the public mirrors (which reads the kept file again first).
struct OnlineOsuFile {
    std::filesystem::path cache_file;
    std::function<bool(std::string_view text)> is_osu_text;
    std::function<std::optional<std::string>()> fetch;
};
// Trims the song cache to its budget, never deleting the file just stored.
using SongCacheStore = std::function<void(const std::filesystem::path& dir, std::uint64_t budget,
                                          const std::filesystem::path& stored)>;

struct OverlayThreadInputs {
    std::shared_ptr<std::atomic<bool>> edit_mode;
    std::shared_ptr<LockedWidgetMap> widget_cfg;
    std::shared_ptr<StreamState> stream_state;
    std::shared_ptr<LockedLabels> popped_labels;
    bool overlay_always = false;
};

struct Neighbours {
    // Overlay windows: no layout is known (every widget counts as ticked), osu! is never found,
    // and the hub operations that belong to the overlay subsystem do nothing.
    std::function<WidgetMap(Host&)> load_overlay_cfg = [](Host&) { return WidgetMap{}; };
    std::function<void(Host&, const WidgetMap&)> save_overlay_cfg = [](Host&, const WidgetMap&) {};
    std::function<OsuWindowRect()> find_osu_window = [] { return OsuWindowRect{}; };
    std::function<void(Host&)> toggle_hub = [](Host&) {};
    std::function<void(Host&, bool keep_hidden_while_osu)> show_hub_window_mode = [](Host&, bool) {
    };
    std::function<void(Host&)> init_hub_window = [](Host&) {};
    std::function<void(Host&, bool on)> start_typing_mode_toggle = [](Host&, bool) {};
    // Thread bodies; a body that returns at once is a loop that is not part of the program yet.
    std::function<void(Host&)> click_through_loop = [](Host&) {};
    std::function<void(Host&, OverlayThreadInputs)> overlay_loop_thread =
        [](Host&, OverlayThreadInputs) {};
    // tosu: nothing is started at start and nothing stopped on exit.
    std::function<void(Host&)> tosu_autostart = [](Host&) {};
    std::function<void(Host&)> tosu_stop_on_exit = [](Host&) {};
    // Stream server: switched off.
    std::function<std::shared_ptr<StreamState>(Host&)> load_stream_state = [](Host&) {
        return std::make_shared<StreamState>();
    };
    std::function<void(Host&, std::shared_ptr<StreamState>)> start_stream_server =
        [](Host&, std::shared_ptr<StreamState>) {};
    // The stream switch as the hub's panel turns it (the tosu counter installation turns it on);
    // without the stream server only the flag changes.
    std::function<void(Host&, std::shared_ptr<StreamState>, bool on)> stream_set_enabled =
        [](Host&, std::shared_ptr<StreamState> state, bool on) {
            if (state) state->enabled = on;
        };
    // osu! installations: no executable is known, and osu!stable's settings are not.
    std::function<std::optional<std::string>()> current_osu_exe = [] {
        return std::optional<std::string>{};
    };
    std::function<std::optional<StableWindowCfg>()> stable_window = [] {
        return std::optional<StableWindowCfg>{};
    };
    // Given the program's data folder: osu!stable's and osu!lazer's executables (each nothing
    // when unknown); osu!lazer's data folder; the text of osu!stable's user settings in its
    // folder; osu!lazer's screen scaling as the pages read it (`lazer_scaling`).
    std::function<std::optional<std::filesystem::path>(const std::optional<std::filesystem::path>&)>
        find_stable_exe = [](const std::optional<std::filesystem::path>&) {
            return std::optional<std::filesystem::path>{};
        };
    std::function<std::optional<std::filesystem::path>(const std::optional<std::filesystem::path>&)>
        find_lazer_exe = [](const std::optional<std::filesystem::path>&) {
            return std::optional<std::filesystem::path>{};
        };
    std::function<std::optional<std::filesystem::path>()> lazer_data_dir = [] {
        return std::optional<std::filesystem::path>{};
    };
    std::function<std::optional<std::string>(const std::filesystem::path& stable_dir)>
        stable_user_cfg = [](const std::filesystem::path&) { return std::optional<std::string>{}; };
    std::function<std::optional<nlohmann::json>()> lazer_scaling = [] {
        return std::optional<nlohmann::json>{};
    };
    // The client that ran last as clients.json records it ("stable" or "lazer"): none known.
    std::function<std::optional<std::string>(const std::optional<std::filesystem::path>& data_dir)>
        last_client = [](const std::optional<std::filesystem::path>&) {
            return std::optional<std::string>{};
        };
    // Records a newly seen osu! client in clients.json (the program's data folder, the client's
    // executable, whether it is osu!stable): nothing is recorded.
    std::function<void(const std::optional<std::filesystem::path>& data_dir, const std::string& exe,
                       bool stable)>
        remember_client = [](const std::optional<std::filesystem::path>&, const std::string&,
                             bool) {};
    // The skins in osu!lazer's database, given the bytes of its client.realm: none can be read.
    std::function<LazerSkinRows(std::string_view realm_bytes)> lazer_skins =
        [](std::string_view) -> LazerSkinRows {
        return std::string("osu!lazer's skins cannot be read in this build.");
    };
    // The game watch: a new watch for one thread, whose looks find no osu!.
    std::function<OsuLooker()> osu_watch = [] { return OsuLooker([] { return OsuLook{}; }); };

    // Online link: no map file is fetched and nothing is sent.
    // The .osu file of a beatmap kept under the program's cache root: nothing (no fetch).
    std::function<std::optional<OnlineOsuFile>(const std::filesystem::path& cache_root,
                                               std::uint64_t beatmap_id)>
        online_osu_file = [](const std::filesystem::path&, std::uint64_t) {
            return std::optional<OnlineOsuFile>{};
        };
    // The song of one map, from the song cache folder or the service.
    std::function<FetchedBytes(const std::filesystem::path& cache_dir, std::uint64_t beatmap_id,
                               std::uint64_t set_id, const SongCacheStore& store)>
        online_map_audio = [](const std::filesystem::path&, std::uint64_t, std::uint64_t,
                              const SongCacheStore&) {
            return FetchedBytes{std::nullopt, not_built_text("load_map_audio", Area::online)};
        };
    // A replay file's bytes to the service (only for rooms, kept, the session token).
    std::function<ServiceAnswer(const std::string& bytes, bool only_rooms, bool keep,
                                const std::string& token)>
        upload_replay = [](const std::string&, bool, bool, const std::string&) -> ServiceAnswer {
        return not_built_text("upload_replay_file", Area::online);
    };
    // A skin's .osk to the service (its name, the session token, added or replacing).
    std::function<ServiceAnswer(const std::string& name, const std::string& token, bool add,
                                const std::string& bytes)>
        upload_skin = [](const std::string&, const std::string&, bool,
                         const std::string&) -> ServiceAnswer {
        return not_built_text("upload_skin", Area::online);
    };
};

// The program's one set, replaced member by member by the subsystems at start.
Neighbours& neighbours();

}  // namespace shell
