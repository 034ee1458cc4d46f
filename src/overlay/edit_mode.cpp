#include "overlay/edit_mode.h"

#include <algorithm>

#include "shell/shared_state.h"

namespace overlay {

namespace {

using namespace std::chrono_literals;

// A sighting of exclusive fullscreen this recent still counts: the game may have been switched
// to a window only for the editor.
constexpr std::uint64_t EXCLUSIVE_RECENT_MS = 900000;
constexpr int BAR_TOP_PX = 12;

std::mutex edit_command_lock;

void refocus(EditEnv& env) {
    if (env.refocus_osu_later) env.refocus_osu_later();
}

OsuWatch fresh(EditEnv& env) { return env.fresh_watch ? env.fresh_watch() : OsuWatch{}; }

bool wants_backdrop(EditEnv& env) {
    OsuWatch watch = fresh(env);
    (void)find_osu_window(watch);
    if (!watch.knows_osu()) return false;
    if (osu_is_stable(watch)) return true;
    if (shell::FORCE_EXCLUSIVE.load()) return true;
    if (const std::uint64_t seen = EXCLUSIVE_SEEN_MS.load(); seen != 0) {
        // A clock before 1970 reads 0, which makes the difference negative: counted as 0.
        const std::uint64_t now = env.wall_ms ? env.wall_ms() : 0;
        const std::uint64_t since = now > seen ? now - seen : 0;
        if (since < EXCLUSIVE_RECENT_MS) return true;
    }
    return watch.windows && watch.windows->exclusive_fullscreen();
}

void place_bar(EditEnv& env, OverlayWindow& bar) {
    OsuWatch watch = fresh(env);
    const OsuWindowRect area = osu_area_or_monitor(*env.desk, watch);
    const auto size = bar.outer_size();
    if (area.found && size.ok()) {
        const std::int64_t x = std::int64_t(area.x) + (std::int64_t(area.w) - std::int64_t(size.value().width)) / 2;
        (void)bar.set_position(int(x), area.y + BAR_TOP_PX);
    }
    (void)bar.show();
    (void)bar.set_always_on_top(true);
}

void place_guides(EditEnv& env, OverlayWindow& guides) {
    OsuWatch watch = fresh(env);
    const OsuWindowRect area = osu_area_or_monitor(*env.desk, watch);
    if (area.found) {
        (void)guides.set_position(area.x, area.y);
        (void)guides.set_size(std::max(area.w, 1), std::max(area.h, 1));
    }
    // Out of the window manager's hands: a frame it put round the guides would take the clicks
    // their own empty input shape lets through, so no overlay under them could be dragged.
    (void)guides.set_unmanaged(true);
    (void)guides.set_ignore_cursor_events(true);
    (void)guides.show();
}

void enter(EditEnv& env) {
    Desk& desk = *env.desk;
    // The flag goes up before the backdrop does: a loop pass that saw the backdrop without it
    // would take the backdrop straight down again.
    if (env.editing) env.editing->store(true);
    if (!EDIT_BACKDROP.load() && wants_backdrop(env)) {
        EDIT_BACKDROP.store(true);
        apply_backdrop(env, true);
    }

    if (const auto bar = desk.build_overlay_window("editbar")) place_bar(env, *bar);
    if (const auto guides = desk.build_overlay_window("guides")) {
        place_guides(env, *guides);
        if (!EDIT_BACKDROP.load()) refocus(env);
    }
    if (const auto hub = desk.window("hub")) {
        const auto visible = hub->is_visible();
        {
            std::lock_guard lock(HUB_BEFORE_EDIT.lock);
            if (visible.ok() && visible.value()) HUB_BEFORE_EDIT.saved = shell::HUB_STATE.load() != 0;
            else HUB_BEFORE_EDIT.saved.reset();
        }
        (void)hub->hide();
        if (!EDIT_BACKDROP.load()) refocus(env);
    }
    desk.emit("edit-mode", true);
}

void leave(EditEnv& env) {
    Desk& desk = *env.desk;
    if (env.editing) env.editing->store(false);
    if (const auto bar = desk.window("editbar")) (void)bar->hide();
    if (const auto guides = desk.window("guides")) (void)guides->hide();

    // Whoever put the backdrop up, it goes with edit mode.
    const bool had_backdrop = EDIT_BACKDROP.exchange(false);
    apply_backdrop(env, false);
    if (had_backdrop) refocus(env);

    {
        std::lock_guard lock(HUB_BEFORE_EDIT.lock);
        const std::optional<bool> saved = HUB_BEFORE_EDIT.saved;
        HUB_BEFORE_EDIT.saved.reset();
        if (saved && !had_backdrop) {
            OsuWatch watch = fresh(env);
            const bool osu_found = find_osu_window(watch).found;
            // A panel over a game that is still there stays put away; the player opens it again.
            if ((*saved || !osu_found) && env.open_app_window) env.open_app_window();
        }
    }
    desk.emit("edit-mode", false);
}

}  // namespace

void hide_backdrop(Desk& desk) {
    shell::BACKDROP_ON.store(false);
    if (const auto w = desk.window("backdrop")) (void)w->hide();
}

void apply_backdrop(EditEnv& env, bool on) {
    Desk& desk = *env.desk;
    if (!on) {
        hide_backdrop(desk);
        return;
    }
    const auto backdrop = desk.build_overlay_window("backdrop");
    if (!backdrop) {
        shell::BACKDROP_ON.store(false);
        return;
    }
    shell::BACKDROP_ON.store(true);

    // The whole monitor of the game, not only its window: the picture stands in for the game.
    std::optional<framework::Monitor> monitor;
    OsuWatch watch = fresh(env);
    if (const auto r = find_osu_window(watch); r.found) {
        const auto m = desk.monitor_at({r.x + r.w / 2, r.y + r.h / 2});
        if (m.ok()) monitor = m.value();
    }
    if (!monitor) {
        const auto m = desk.primary_monitor();
        if (m.ok()) monitor = m.value();
    }
    if (monitor) {
        (void)backdrop->set_position(monitor->position.x, monitor->position.y);
        // One row taller than the monitor, the extra row past its bottom edge: window managers
        // take a focused undecorated window of exactly a monitor's size for a fullscreen one and
        // rank it over every keep-above window, which would hide the overlays and the bar.
        (void)backdrop->set_size(int(monitor->size.width), int(monitor->size.height) + 1);
    }
    (void)backdrop->show();
    (void)backdrop->set_focus();
}

void set_edit_mode(EditEnv& env, bool on) {
    std::lock_guard lock(edit_command_lock);
    if (on) enter(env);
    else leave(env);
}

void set_backdrop(EditEnv& env, bool on) {
    std::lock_guard lock(edit_command_lock);
    apply_backdrop(env, on);
}

void nudge_window_repaint(OverlayWindow& window, const Sleeper& sleep) {
    sleep(140ms);
    const auto size = window.outer_size();
    if (!size.ok()) return;
    const int w = int(size.value().width);
    const int h = int(size.value().height);
    (void)window.set_size(w + 1, h);
    sleep(30ms);
    // The size reads as before while the nudge is still on its way to the window; setting it
    // back then costs nothing. Any other size is the page's own fit, which stays.
    const auto now = window.outer_size();
    if (!now.ok()) return;
    const int nw = int(now.value().width);
    const int nh = int(now.value().height);
    if (nh == h && (nw == w + 1 || nw == w)) (void)window.set_size(w, h);
}

}  // namespace overlay
