// The overlay visibility loop: each pass looks at osu!, decides whether the overlays may show,
// tells the pages, and sweeps every overlay window (show, hide, place, read back a drag).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "overlay/desk.h"
#include "overlay/hotkeys.h"
#include "overlay/osu_window.h"
#include "shell/shared_state.h"

namespace overlay {

// Reasons the player reads in the overlay status list.
namespace reason {
inline constexpr const char* off = "switched off";
inline constexpr const char* loading = "waiting for osu! to finish loading";
inline constexpr const char* exclusive = "osu! is in exclusive fullscreen";
inline constexpr const char* not_running = "osu! is not running";
inline constexpr const char* not_focused = "osu! is not the focused window";
inline constexpr const char* hide_all = "hidden with Hide all";
inline constexpr const char* studio = "the layout editor is open";
inline constexpr const char* like_overlays = "hidden like the overlays";
inline constexpr const char* shown = "shown";
// The elements window covers the whole game: it shows only where the game can be seen through it.
inline constexpr const char* no_see_through = "not shown: your desktop can neither blend windows nor cut them to shapes";
}  // namespace reason

// What the player is told, once, and in the status list while it holds: a desktop without a
// compositor cannot show the game through an overlay's clear parts.
inline constexpr const char* NO_COMPOSITOR_TEXT =
    "Your desktop runs without a compositor: overlays are cut to their shapes, not see-through.";

// Process-wide values the loop writes.
inline std::atomic<bool> HIDE_ALL{false};
inline std::atomic<bool> HOTKEYS_ACTIVE{false};
inline std::atomic<bool> HUB_OPEN{false};
inline std::atomic<std::uint64_t> HUB_OPENED_AT{0};
struct StatusSnapshotSlot {
    std::mutex lock;
    nlohmann::json value;  // null until the first snapshot
};
inline StatusSnapshotSlot STATUS_SNAPSHOT;

struct MonitorEntry {
    std::string name;
    int x = 0, y = 0;
    std::uint32_t w = 0, h = 0;
};

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Area&) const = default;
};

// The spot the sweep last placed, read back or accepted for a window, and whether the window has
// been read resting there (shown) since: only from a spot it was seen at can the player have
// dragged it. A window the window manager has just taken or handed back lands where the manager
// puts it, often far from the spot asked for; that move is never the player's.
struct PlacedSpot {
    int x = 0, y = 0;
    bool seen = false;
    bool operator==(const PlacedSpot&) const = default;
};

enum class ReadBack {
    near,     // under 3 px from the spot: accepted once, undone on the next placement
    dragged,  // 3 px or more from a spot the window was seen at: the player's new spot
    manager,  // 3 px or more from a spot it was not seen at yet: placed again
};
ReadBack read_back(const PlacedSpot& placed, int x, int y);

// x = round(f·area + start − a·size), halves away from zero, NaN 0, 32-bit clamp; then kept
// inside the area when the window is smaller than it.
int place_axis(double fraction, double anchor, int area_start, int area_length, int size);

struct LoopInputs {
    Desk* desk = nullptr;
    OsuWatch watch;
    platform::OtherWindows* windows = nullptr;  // the foreground test; may be null
    std::uint32_t own_pid = 0;
    std::shared_ptr<shell::LockedWidgetMap> layout;
    std::shared_ptr<std::atomic<bool>> editing;
    std::shared_ptr<shell::LockedLabels> popped;
    std::shared_ptr<shell::StreamState> stream;
    bool always = false;
    MonoClock clock;                              // monotonic; empty: steady_clock
    std::function<std::uint64_t()> wall_ms;       // ms since 1970; empty: the system clock
    std::function<void(const shell::WidgetMap&)> save_layout;  // called under the layout lock
    std::function<void(const std::string& path, bool stable)> remember_client;
    std::function<void()> show_hub_window_mode;  // the forgotten panel goes back to a window
    Shortcuts* shortcuts = nullptr;               // the in-game keys; none: never registered
    // Starts the repaint nudge of a window just shown, on a thread of its own; none: no nudge.
    std::function<void(std::shared_ptr<OverlayWindow>)> start_nudge;
};

class OverlayLoop {
public:
    explicit OverlayLoop(LoopInputs in);
    // One pass; answers the sleep before the next one in milliseconds.
    unsigned pass();
    std::uint32_t pass_number() const { return pass_; }

private:
    std::chrono::steady_clock::time_point now() const;
    bool osu_foreground();
    bool own_foreground();
    void sweep_widgets(bool settled, bool exclusive, bool focus_flag, bool grace, bool panel_up,
                       const OsuWindowRect& osu, nlohmann::json& items);
    void sweep_elements(bool settled, bool exclusive, bool focus_flag, bool grace, bool panel_up,
                        nlohmann::json& items);
    void compute_area(const OsuWindowRect& osu, bool editing);
    void remake_overlay_windows();
    void forget_overlay_windows();
    bool follow_editing(const std::string& label, OverlayWindow& window, bool editing);
    bool settling(const std::string& label) const;
    void note_native_id(const std::string& label, OverlayWindow& window);
    StackWish stack_wish(bool found, bool panel_up, const std::shared_ptr<OverlayWindow>& hub);
    void emit_to(const std::string& label, const char* name, nlohmann::json payload);

    LoopInputs in_;
    std::uint32_t pass_ = 0;
    std::optional<std::chrono::steady_clock::time_point> first_sighting_;
    std::optional<bool> last_hub_visible_;
    bool last_focus_sent_ = false;
    std::uint32_t focus_lost_ = 0;
    std::uint32_t refocus_countdown_ = 0;
    bool previous_found_ = false;
    std::uint32_t panel_raise_count_ = 0;
    bool last_running_ = false, last_stable_ = false;
    std::optional<std::filesystem::path> remembered_path_;
    bool keys_registered_ = false;
    std::uint8_t deck_mode_ = 0;  // the deck keys registered now
    std::optional<std::chrono::steady_clock::time_point> last_layout_change_;
    std::uint32_t studio_off_count_ = 0;
    std::vector<std::string> last_shown_sent_;
    // Sweep state.
    std::map<std::string, bool> shown_;
    std::map<std::string, PlacedSpot> placed_;
    std::vector<MonitorEntry> monitors_;
    std::optional<Area> area_;
    bool panel_raise_wanted_ = false;
    bool editing_ = false;  // this pass's
    // Per window: whether it was last asked to be out of the window manager's hands, and its id.
    std::map<std::string, bool> unmanaged_;
    std::map<std::string, std::uint32_t> switched_at_;  // the pass of the last switch
    std::map<std::string, std::uint64_t> native_ids_;
    std::uint64_t hub_native_id_ = 0;
    framework::SeeThrough see_through_{true, true};  // until the desk says otherwise
    bool told_no_compositor_ = false;
    bool remade_ = false;  // the overlay windows were asked to go on the last pass
    struct Elements {
        bool shown = false;
        bool geometry_applied = false;
        Area geometry;
        std::optional<std::chrono::steady_clock::time_point> unwanted_since;
    } elements_;
};

// What to restack: these overlays (topmost first) over every other window (below 0), or directly
// below the window `below`.
struct Restack {
    std::vector<std::uint64_t> windows;
    std::uint64_t below = 0;
    bool operator==(const Restack&) const = default;
};

// Nothing when the stacking order (topmost first) already suits the wish: every overlay over
// every window of the game, or, while the panel is up, every overlay under the panel. Overlays
// the order does not hold (not mapped yet) are left out.
std::optional<Restack> plan_restack(const std::vector<platform::StackedWindow>& order, const StackWish& wish);

// Keeps the stacking order to the loop's last wish between its passes: a window manager may raise
// the game over windows it does not stack (on a click, a focus change, a change to fullscreen).
class StackKeeper {
public:
    // Any thread; a changed wish wakes the keeper's wait.
    void want(StackWish wish);
    StackWish wish() const;
    // One look at the stacking order and the restack it needs; true when one was asked for.
    bool check(platform::OtherWindows& windows);
    // The thread body over its own display connection: a check after each change of the
    // stacking order or of the wish. After a restack it looks again only after `settle`, so a
    // window manager that keeps raising the game is answered a few times a second at most.
    [[noreturn]] void run(platform::OtherWindows& windows, const std::function<void(std::chrono::milliseconds)>& sleep,
                          std::chrono::milliseconds settle = std::chrono::milliseconds(50));

private:
    mutable std::mutex lock_;
    StackWish wish_;
    std::atomic<platform::OtherWindows*> waker_{nullptr};
};

// The thread body: a pass, then the sleep it asked for, for good; a failed pass is retried.
[[noreturn]] void overlay_visibility_loop(OverlayLoop& loop, const std::function<void(unsigned ms)>& sleep);

}  // namespace overlay
