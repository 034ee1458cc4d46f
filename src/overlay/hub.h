// The hub window's two modes: an ordinary window with a taskbar button, or the in-game panel
// laid over osu!. Every switch between them, the hub key's choice between opening and closing,
// and the hand-back of the keyboard to osu! afterwards. The window is only ever hidden, never
// destroyed. The shell keeps the window-mode opening (open_app_window), the deep links, and the
// one save_hub_geometry and hide_hub that the close request and the modes both use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "framework/geometry.h"
#include "framework/result.h"
#include "overlay/osu_window.h"
#include "shell/host.h"

namespace overlay {

using framework::Result;
using framework::Status;

// What the modes need beside the window: events, the primary monitor, a fresh look at osu!,
// the foreground, the warning sound, and short detached threads with their sleeps.
class HubDesk {
  public:
    virtual ~HubDesk() = default;
    virtual std::shared_ptr<shell::WindowPort> hub() = 0;  // nothing when the window does not exist
    virtual void emit(std::string_view name, nlohmann::json payload) = 0;
    virtual Status emit_to(std::string_view label, std::string_view name,
                           nlohmann::json payload) = 0;
    virtual Result<std::optional<framework::Monitor>> primary_monitor() = 0;
    // A new watch over the calling thread's process list and window connection.
    virtual OsuWatch fresh_watch() = 0;
    // The foreground window belongs to this process (any of its windows).
    virtual bool foreground_is_ours() = 0;
    virtual void warning_sound() = 0;
    virtual void detach(std::function<void()> body) = 0;
    virtual void sleep_ms(unsigned ms) = 0;
    virtual std::uint64_t now_ms() = 0;
};

// The hub key and the tray's "In-game panel": opens the panel, or closes the hub that is in
// front, or refuses in exclusive fullscreen (warning sound and `hub-key-blocked`).
void toggle_hub(HubDesk& desk);
// The `show_hub_panel` command: the toggle, unless the panel already shows.
void show_hub_panel(HubDesk& desk);
// The `close_hub` command.
void close_hub(HubDesk& desk);
void show_hub_overlay_mode(HubDesk& desk);
// Back to window mode after the panel; shown only when a visible window was remembered (and,
// with the osu! check, no osu! window is there), else put away.
void show_hub_window_mode(HubDesk& desk, bool osu_check);
// At start with osu! on screen: a window waiting in the taskbar.
void init_hub_window(HubDesk& desk);

// No native window handle of another kind exists here, so this is the framework's minimise
// without activation.
void minimize_without_focus(shell::WindowPort& hub);

// Over the osu! window, else over the whole primary monitor, at least 400 x 300 px; left alone
// when neither is known.
void fit_window_to_osu(HubDesk& desk, shell::WindowPort& window);

// Gives osu! the keyboard back 60 ms from now, on a short thread, once the hub is out of its
// way and when osu!'s window is there. Edit mode hands the same back after its windows.
void refocus_osu_later(HubDesk& desk);

// Bodies of the short threads the panel starts.
void minimize_osu_for_hub(HubDesk& desk);
void hub_focus_check(HubDesk& desk);

}  // namespace overlay
