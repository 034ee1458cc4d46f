// The mouse's raw moves, for osu!lazer's "High precision mouse": the game then moves its own
// cursor from them and the system cursor sits held in the middle of its window. A listener thread
// adds the reports up; the sampler takes the totals at every pass and follows a position of its
// own while the system cursor is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/pointer_keys.h"

namespace cursor {

struct RawMouseTotals {
    double dx = 0, dy = 0;  // relative moves since the last take, in device counts
    double ax = 0, ay = 0;  // the last absolute position, as fractions of the device range
    // What the last absolute report referred to: 0 the primary screen, 1 the whole desktop,
    // 2 no absolute report since the last take.
    std::uint8_t abs_kind = 2;
};

// The listener has been started and has not failed.
inline std::atomic<bool> RAW_MOUSE_STARTED{false};

// Adds one report to the totals (the listener's side). Absolute reports of X's pointer devices
// are mapped onto the whole root window, hence kind 1.
void raw_mouse_add(const platform::RawReport& report);
// The totals since the last take, and a reset (the absolute position stays).
RawMouseTotals raw_mouse_take();

using ListenerFactory = std::function<std::unique_ptr<platform::RawMouseListener>()>;
// Thread starter: false when no thread could be made.
using ThreadStarter = std::function<bool(std::function<void()>)>;
// Starts the listener once per process; it runs for the life of the process. A listener that
// cannot be set up, or whose thread cannot be made, clears RAW_MOUSE_STARTED so that a later
// call tries again.
void start_raw_mouse(const ListenerFactory& make = platform::make_raw_mouse_listener,
                     const ThreadStarter& start = {});

struct PointF {
    double x = 0, y = 0;
    bool operator==(const PointF&) const = default;
};

// What the sampler keeps for relative mode, per session.
struct RelativeState {
    std::optional<PointF> held_pos;
    std::optional<PointF> free_pos;
};

struct ClientArea {
    int x = 0, y = 0, w = 0, h = 0;
};

// The position a tick sample uses in relative mode, in client pixels: the system cursor while it
// is away from the client's centre, else a position followed from the raw totals.
PointF relative_position(RelativeState& state, PointF cursor_in_client, const ClientArea& client,
                         const RawMouseTotals& totals, double sensitivity, bool to_window,
                         const platform::RawScreens& screens);

}  // namespace cursor
