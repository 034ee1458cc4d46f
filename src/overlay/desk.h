// The window facility the overlay loop works through: the program's own windows by label, the
// monitors, events to the pages, and a detached helper thread. The program hands the framework
// behind it (app_desk.cpp); tests hand a recording fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/geometry.h"
#include "framework/result.h"

namespace overlay {

using framework::Result;
using framework::Status;

class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;
    virtual Status show() = 0;  // without taking the focus
    virtual Status hide() = 0;
    virtual Status destroy() = 0;
    virtual Status set_focus() = 0;
    virtual Status set_position(int x, int y) = 0;  // physical pixels
    virtual Status set_size(int w, int h) = 0;
    virtual Status set_always_on_top(bool on) = 0;
    virtual Status set_ignore_cursor_events(bool ignore) = 0;
    // What the page paints (physical pixels, window-relative; nullopt: the whole window). Without
    // a compositor the window is cut to it.
    virtual Status set_drawn_region(std::optional<std::vector<framework::Rect>> region) {
        (void)region;
        return {};
    }
    virtual Result<bool> is_visible() = 0;
    virtual Result<framework::PhysicalPosition> outer_position() = 0;
    virtual Result<framework::PhysicalSize> outer_size() = 0;
    // Out of the window manager's hands (it stacks no window above it by its own rules) or back
    // in them; a shown window is shown again.
    virtual Status set_unmanaged(bool on) {
        (void)on;
        return {};
    }
    // The display's id of the window, for the stacking order.
    virtual Result<std::uint64_t> native_id() { return framework::fail("no native window"); }
};

// What the overlays are kept above: the game's windows, and, while the in-game panel is up,
// below the panel instead.
struct StackWish {
    std::uint32_t game_pid = 0;           // 0: no game window to keep them over
    std::vector<std::uint64_t> overlays;  // the shown overlays out of the window manager's hands
    std::uint64_t panel = 0;              // the hub's window while it is up as the panel; else 0
    bool operator==(const StackWish&) const = default;
};

class Desk {
public:
    virtual ~Desk() = default;
    virtual std::shared_ptr<OverlayWindow> window(std::string_view label) = 0;
    // The existing window of this label, or one made from the configuration; nothing when it
    // cannot be made.
    virtual std::shared_ptr<OverlayWindow> build_overlay_window(std::string_view label) = 0;
    virtual Result<std::vector<framework::Monitor>> monitors() = 0;
    virtual Result<std::optional<framework::Monitor>> primary_monitor() = 0;
    virtual Result<std::optional<framework::Monitor>> monitor_at(framework::PhysicalPosition point) = 0;
    virtual void emit(std::string_view name, nlohmann::json payload) = 0;
    virtual Status emit_to(std::string_view label, std::string_view name, nlohmann::json payload) = 0;
    // The loop's wish after each pass; the desk keeps the stacking order to it as the display
    // changes in between.
    virtual void keep_over_game(StackWish wish) { (void)wish; }
    // Whether the desktop blends transparent windows (a compositor) or can cut them to shapes.
    virtual Result<framework::SeeThrough> see_through() { return framework::SeeThrough{true, true}; }
};

}  // namespace overlay
