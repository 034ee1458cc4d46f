/*
 * Sums the mouse's raw reports and turns the sums into a cursor position inside the game's client
 * area. The listener's thread feeds raw_mouse_add, while another thread drains the totals with
 * raw_mouse_take and passes them to relative_position. One lock guards the totals; the position
 * followed from them lives in the caller's RelativeState.
 */
#include "cursor/raw_mouse.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/threads.h"

namespace cursor {

namespace {

std::mutex RAW_MOUSE_LOCK;
RawMouseTotals RAW_MOUSE;

}  // namespace

void raw_mouse_add(const platform::RawReport& report) {
    std::lock_guard lock(RAW_MOUSE_LOCK);
    if (report.absolute) {
        RAW_MOUSE.ax = report.x;
        RAW_MOUSE.ay = report.y;
        RAW_MOUSE.abs_kind = 1;
    } else {
        RAW_MOUSE.dx += report.x;
        RAW_MOUSE.dy += report.y;
    }
}

RawMouseTotals raw_mouse_take() {
    std::lock_guard lock(RAW_MOUSE_LOCK);
    // Copy and reset share one lock, so a report arriving meanwhile counts in the next take
    // instead of being lost.
    const RawMouseTotals out = RAW_MOUSE;
    RAW_MOUSE.dx = 0;
    RAW_MOUSE.dy = 0;
    RAW_MOUSE.abs_kind = 2;
    return out;
}

void start_raw_mouse(const ListenerFactory& make, const ThreadStarter& start) {
    // The exchange lets one of several simultaneous callers through.
    if (RAW_MOUSE_STARTED.exchange(true)) return;
    // The factory is captured by value because the thread outlives this call.
    auto body = [make] {
        auto listener = make ? make() : nullptr;
        if (!listener || !listener->run(raw_mouse_add)) RAW_MOUSE_STARTED = false;
    };
    const bool started =
        start ? start(std::move(body)) : platform::spawn_detached_thread(std::move(body));
    if (!started) RAW_MOUSE_STARTED = false;
}

PointF relative_position(RelativeState& state, PointF rel, const ClientArea& client,
                         const RawMouseTotals& t, double sensitivity, bool to_window,
                         const platform::RawScreens& screens) {
    const double w = client.w, h = client.h;
    // For a 1920x1080 client the centre is 960, 540, so x from 958.5 to 961.5 counts as held.
    const bool held = std::abs(rel.x - w / 2) <= 1.5 && std::abs(rel.y - h / 2) <= 1.5;
    if (!held) {
        state.held_pos.reset();
        state.free_pos = rel;
        return rel;
    }
    PointF p;
    if (t.abs_kind == 2) {
        // The first held pass starts where the free cursor was last seen, later ones from their
        // own result. With sensitivity 0.5, dx = 10 moves 5 pixels.
        const PointF start = state.held_pos   ? *state.held_pos
                             : state.free_pos ? *state.free_pos
                                              : rel;
        p = {start.x + sensitivity * t.dx, start.y + sensitivity * t.dy};
    } else if (to_window) {
        p = {t.ax * w, t.ay * h};
    } else if (t.abs_kind == 1) {
        // Fraction to desktop pixel to client pixel: ax 0.75 on a 3840 wide desktop starting at
        // -1920, client.x 100, gives 2880 - 1920 - 100 = 860.
        p = {t.ax * screens.desktop_w + screens.desktop_x - client.x,
             t.ay * screens.desktop_h + screens.desktop_y - client.y};
    } else {
        p = {t.ax * screens.primary_w - client.x, t.ay * screens.primary_h - client.y};
    }
    // The inner max keeps the upper bound at 0 for an empty client. The clamped value is what gets
    // stored, so moves beyond an edge do not pile up.
    p.x = std::min(std::max(p.x, 0.0), std::max(w - 1, 0.0));
    p.y = std::min(std::max(p.y, 0.0), std::max(h - 1, 0.0));
    state.held_pos = p;
    return p;
}

}  // namespace cursor
