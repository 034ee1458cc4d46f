// The operations of other subsystems that the setup hook, the handlers and the shell's commands
// call. Each starts as the default named here (what the program does while that subsystem is not
// part of it); the subsystem replaces its members when the program starts, so neither the table
// nor the hook has to change for it.
#pragma once

#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "shell/host.h"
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
};

// The program's one set, replaced member by member by the subsystems at start.
Neighbours& neighbours();

}  // namespace shell
