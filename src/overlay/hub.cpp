/*
 * Switches the one hub window between in-game panel and ordinary window, and decides what a key
 * press should do with it. HUB_STATE holds the mode (0 for the panel), HUB_MODE remembers the
 * window the panel replaced, and HUB_OPEN tells a delayed thread whether the panel is still
 * wanted. Going into the panel, geometry is saved before the window is hidden and unmaximized;
 * going back, show_hub_window_mode uses up what was remembered. The short threads hold the desk by
 * reference, so it must outlive them.
 */
#include "overlay/hub.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "overlay/edit_mode.h"
#include "overlay/loop.h"
#include "shell/hub_window.h"
#include "shell/shared_state.h"

namespace overlay {

namespace {

constexpr unsigned MINIMIZE_OSU_AFTER_MS = 500;
constexpr unsigned SHOW_AGAIN_AFTER_MS = 250;
constexpr unsigned FOCUS_CHECK_AFTER_MS = 400;
constexpr unsigned REFOCUS_AFTER_MS = 60;
constexpr int FITTED_MIN_W = 400;
constexpr int FITTED_MIN_H = 300;

// A failed query counts as no: a hub whose visibility can't be read is treated as hidden.
bool answer(const Result<bool>& r) { return r.ok() && r.value(); }

framework::Position physical(framework::PhysicalPosition p) {
    return framework::Position{false, double(p.x), double(p.y)};
}

bool window_mode() { return shell::HUB_STATE.load() != 0; }

// The visible, unminimised hub while one of our windows holds the foreground.
bool in_front(HubDesk& desk, shell::WindowPort& hub, bool visible) {
    return visible && !answer(hub.is_minimized()) && desk.foreground_is_ours();
}

// The window-mode hub as it was when the key turned it into the panel.
void remember_window(bool visible, bool maximized) {
    std::lock_guard lock(shell::HUB_MODE.lock);
    shell::HUB_MODE.was_visible = visible;
    shell::HUB_MODE.was_maximized = maximized;
}

void apply_window_settings(shell::WindowPort& hub) {
    (void)hub.set_always_on_top(false);
    (void)hub.set_skip_taskbar(false);
    (void)hub.set_resizable(true);
    (void)hub.set_min_size(framework::Size{true, 900, 600});
}

// The window mode's minimum size is lifted before fitting, or it could keep the panel larger than
// a small osu! window. The mode event is sent before the window is shown.
void apply_overlay_settings(HubDesk& desk, shell::WindowPort& hub) {
    (void)hub.set_min_size(std::nullopt);
    (void)hub.set_resizable(false);
    (void)hub.set_skip_taskbar(true);
    (void)desk.emit_to("hub", "hub-mode", "overlay");
    fit_window_to_osu(desk, hub);
    (void)hub.show();
    (void)hub.set_always_on_top(true);
    (void)hub.set_focus();
}

}  // namespace

void refocus_osu_later(HubDesk& desk) {
    desk.detach([&desk] {
        desk.sleep_ms(REFOCUS_AFTER_MS);
        OsuWatch watch = desk.fresh_watch();
        if (find_osu_window(watch).found) focus_osu_window(watch);
    });
}

void toggle_hub(HubDesk& desk) {
    const auto hub = desk.hub();
    if (!hub) return;
    // The rectangle is not needed here; the call is made for what it leaves in the watch, which
    // the next line reads.
    OsuWatch watch = desk.fresh_watch();
    (void)find_osu_window(watch);
    const bool stable_runs = watch.knows_osu() && osu_is_stable(watch);
    const bool visible = answer(hub->is_visible());
    const bool front = in_front(desk, *hub, visible);

    if (stable_runs) {
        if (!front) {
            // Set before the thread starts: minimize_osu_for_hub gives up when it finds HUB_OPEN
            // false, so closing the panel within the first 500 ms leaves the game alone.
            HUB_OPEN.store(true);
            HUB_OPENED_AT.store(desk.now_ms());
            show_hub_overlay_mode(desk);
            desk.detach([&desk] { minimize_osu_for_hub(desk); });
        } else if (window_mode()) {
            shell::save_hub_geometry(*hub);
            shell::hide_hub(*hub);
            HUB_OPEN.store(false);
            refocus_osu_later(desk);
        } else {
            (void)hub->hide();
            show_hub_window_mode(desk, true);
            HUB_OPEN.store(false);
            refocus_osu_later(desk);
        }
        return;
    }

    // Only opening is refused. A hub that is already visible can still be switched or closed, and
    // FULLSCREEN_HUB lifts the refusal.
    if (!visible && OSU_EXCLUSIVE.load() && !shell::FULLSCREEN_HUB.load()) {
        desk.warning_sound();
        desk.emit("hub-key-blocked", "exclusive");
        return;
    }
    if (front && !window_mode()) {
        (void)hub->hide();
        show_hub_window_mode(desk, true);
        refocus_osu_later(desk);
        return;
    }
    if (window_mode()) {
        // The window comes back as it was once the panel closes while no osu! window is there.
        remember_window(answer(hub->is_visible()), answer(hub->is_maximized()));
        // Saved while the window still has its own bounds, before the panel is fitted to osu!.
        shell::save_hub_geometry(*hub);
        shell::HUB_STATE.store(0);
        (void)hub->hide();
        (void)hub->unmaximize();
    }
    apply_overlay_settings(desk, *hub);
    desk.detach([&desk] { hub_focus_check(desk); });
}

void show_hub_panel(HubDesk& desk) {
    if (const auto hub = desk.hub(); hub && answer(hub->is_visible()) && !window_mode()) return;
    toggle_hub(desk);
}

void close_hub(HubDesk& desk) {
    const auto hub = desk.hub();
    if (hub && window_mode()) {
        shell::save_hub_geometry(*hub);
        shell::hide_hub(*hub);
        if (HUB_OPEN.exchange(false)) refocus_osu_later(desk);
        return;
    }
    if (hub) (void)hub->hide();
    HUB_OPEN.store(false);
    show_hub_window_mode(desk, true);
    refocus_osu_later(desk);
}

void show_hub_overlay_mode(HubDesk& desk) {
    const auto hub = desk.hub();
    if (!hub) return;
    if (window_mode()) {
        shell::save_hub_geometry(*hub);
        shell::HUB_STATE.store(0);
        (void)hub->hide();
        (void)hub->unmaximize();
    }
    // Forgets any remembered window, so closing this panel leaves the hub hidden or, at most,
    // minimised in the taskbar.
    remember_window(false, false);
    apply_overlay_settings(desk, *hub);
}

void show_hub_window_mode(HubDesk& desk, bool osu_check) {
    bool was_visible = false, was_maximized = false;
    std::optional<shell::HubGeometry> saved;
    {
        std::lock_guard lock(shell::HUB_MODE.lock);
        // Reading also clears the memory, so a repeated call can't bring the window up a second
        // time. The lock is released before any window call.
        was_visible = std::exchange(shell::HUB_MODE.was_visible, false);
        was_maximized = std::exchange(shell::HUB_MODE.was_maximized, false);
        saved = shell::HUB_MODE.geometry;
    }
    const bool keep = shell::taskbar_keep().load();
    // With nothing remembered and no taskbar button to keep, the hub stays hidden and HUB_STATE is
    // left as it was.
    if (!was_visible && !keep) return;
    const auto hub = desk.hub();
    if (!hub) return;
    shell::HUB_STATE.store(1);
    apply_window_settings(*hub);
    if (saved) {
        (void)hub->set_size(
            framework::Size{false, double(saved->size.width), double(saved->size.height)});
        (void)hub->set_position(physical(saved->position));
    }
    // Comes after the saved size and position, so those are the bounds that unmaximizing goes back
    // to.
    if (was_maximized) (void)hub->maximize();
    (void)desk.emit_to("hub", "hub-mode", "window");
    if (!was_visible) {
        minimize_without_focus(*hub);
        return;
    }
    if (osu_check) {
        OsuWatch watch = desk.fresh_watch();
        // With osu! on screen a remembered window is not shown: it waits in the taskbar if the
        // button is kept, else stays hidden.
        if (find_osu_window(watch).found) {
            if (keep) minimize_without_focus(*hub);
            return;
        }
    }
    (void)hub->show();
}

void init_hub_window(HubDesk& desk) {
    const auto hub = desk.hub();
    if (!hub) return;
    shell::HUB_STATE.store(1);
    apply_window_settings(*hub);
    (void)hub->set_size(framework::Size{true, 1280, 820});
    (void)hub->center();
    (void)desk.emit_to("hub", "hub-mode", "window");
    minimize_without_focus(*hub);
}

void minimize_without_focus(shell::WindowPort& hub) { (void)hub.minimize_inactive(); }

// A 320 x 240 osu! window gives a 400 x 300 hub at the same corner, since the minimum applies to
// each side separately.
void fit_window_to_osu(HubDesk& desk, shell::WindowPort& window) {
    OsuWatch watch = desk.fresh_watch();
    const auto area = osu_area_or_monitor(desk, watch);
    if (!area.found) return;
    (void)window.set_position(physical({area.x, area.y}));
    (void)window.set_size(framework::Size{false, double(std::max(area.w, FITTED_MIN_W)),
                                          double(std::max(area.h, FITTED_MIN_H))});
}

void minimize_osu_for_hub(HubDesk& desk) {
    // osu!stable in fullscreen takes the foreground back from a freshly shown panel and covers
    // it; minimising the game is what gets the panel in front again.
    desk.sleep_ms(MINIMIZE_OSU_AFTER_MS);
    if (!HUB_OPEN.load()) return;
    if (desk.foreground_is_ours()) return;
    OsuWatch watch = desk.fresh_watch();
    if (!find_osu_window(watch).found || !watch.knows_osu()) return;
    if (watch.windows)
        if (const auto id = pick_osu_hwnd(watch); id != 0) watch.windows->minimize(id);
    desk.sleep_ms(SHOW_AGAIN_AFTER_MS);
    show_hub_overlay_mode(desk);
}

// If the visible panel still lacks the foreground after 400 ms, focus is asked for once more. The
// mode is read after the wait because the player may have switched meanwhile.
void hub_focus_check(HubDesk& desk) {
    desk.sleep_ms(FOCUS_CHECK_AFTER_MS);
    const auto hub = desk.hub();
    if (!hub || !answer(hub->is_visible())) return;
    if (window_mode()) return;
    if (desk.foreground_is_ours()) return;
    (void)hub->set_focus();
}

}  // namespace overlay
