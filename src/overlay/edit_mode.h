// The in-game layout editor's native side: entering and leaving edit mode with its editor bar,
// guides and backdrop windows, the hub put away for the time of editing and brought back after,
// and the repaint nudge a window gets after the loop shows it.
//
// Locks, always taken in this order: the edit-command lock (set_edit_mode and set_backdrop run
// one at a time), then HUB_BEFORE_EDIT's lock, then HUB_MODE_LOCK (shell::HUB_MODE.lock, taken
// by open_app_window). Nothing that holds HUB_MODE_LOCK may ask for the edit mode.
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "overlay/desk.h"
#include "overlay/osu_window.h"

namespace overlay {

// True while the backdrop is up because entering edit mode put it up.
inline std::atomic<bool> EDIT_BACKDROP{false};

// The hub's state when edit mode began: nothing (not saved, or the hub was hidden), true (shown
// as a window), false (shown as the in-game panel).
struct HubBeforeEdit {
    std::mutex lock;
    std::optional<bool> saved;
};
inline HubBeforeEdit HUB_BEFORE_EDIT;

// What entering and leaving edit mode work through; the program hands the real ones
// (install.cpp), tests hand fakes.
struct EditEnv {
    Desk* desk = nullptr;
    std::shared_ptr<std::atomic<bool>> editing;  // SharedState's flag, read by the loop
    std::function<OsuWatch()> fresh_watch;       // a new watch for one query
    std::function<std::uint64_t()> wall_ms;      // ms since 1970; 0 when the clock reads before it
    std::function<void()> refocus_osu_later;     // gives osu! the keyboard back a moment later
    std::function<void()> open_app_window;       // the hub as an ordinary window
};

// The command bodies; each runs alone against the other.
void set_edit_mode(EditEnv& env, bool on);
void set_backdrop(EditEnv& env, bool on);

// The backdrop over the monitor of osu!'s window (else the primary monitor), or hidden.
void apply_backdrop(EditEnv& env, bool on);
// The off half alone, for the loop: it needs no watch.
void hide_backdrop(Desk& desk);

// What the osu! area needs of a desk: the overlay loop's desk and the hub's both answer it.
template <typename D>
concept PrimaryMonitorDesk = requires(D& desk) {
    { desk.primary_monitor() } -> std::same_as<Result<std::optional<framework::Monitor>>>;
};

// The osu! window's rectangle, else the primary monitor's; found false when neither is known.
// The monitor is asked for only when no osu! window is found.
template <PrimaryMonitorDesk D>
OsuWindowRect osu_area_or_monitor(D& desk, OsuWatch& watch) {
    if (const auto r = find_osu_window(watch); r.found) return r;
    const auto m = desk.primary_monitor();
    if (!m.ok() || !m.value()) return {};
    return OsuWindowRect{true, m.value()->position.x, m.value()->position.y, int(m.value()->size.width),
                         int(m.value()->size.height)};
}

using Sleeper = std::function<void(std::chrono::milliseconds)>;
// A thread body: WebKit sometimes leaves a window that was just shown unpainted until its size
// changes, so the size is moved by one pixel and back. The way back is skipped when the page has
// fitted the window to its content in between, which it would otherwise undo.
void nudge_window_repaint(OverlayWindow& window, const Sleeper& sleep);

}  // namespace overlay
