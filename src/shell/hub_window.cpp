/*
 * Moves the hub between shown and hidden as an ordinary window and carries deep links to its page.
 * Placement travels through HUB_MODE: keep_hub_geometry stores it and open_app_window applies it
 * later. A link is parked in PENDING_DEEP_LINK, the hub is opened and told, and deep_link_take
 * hands the text over. Each shared record has its own lock, held only while its fields are read or
 * written and not during window calls.
 */
#include "shell/hub_window.h"

#include "config/startup_settings.h"
#include "platform/text.h"
#include "shell/shared_state.h"

namespace shell {

std::atomic<bool>& taskbar_keep() { return config::TASKBAR_KEEP; }

namespace {

// Negative corners are allowed because a monitor left of or above the primary one has them, for
// example x = -1920.
bool usable(const HubGeometry& g) {
    return g.position.x >= -4999 && g.position.y >= -4999 && g.size.width >= 300 &&
           g.size.height >= 200;
}

}  // namespace

bool starts_with_link_scheme(std::string_view text) {
    constexpr std::string_view scheme = "mireloquin://";
    return text.size() >= scheme.size() && platform::ascii_iequal(text.substr(0, scheme.size()), scheme);
}

void open_app_window(Host& host) {
    auto hub = host.window("hub");
    if (!hub) return;
    std::optional<HubGeometry> saved;
    {
        std::lock_guard lock(HUB_MODE.lock);
        HUB_MODE.was_visible = false;
        HUB_MODE.was_maximized = false;
        saved = HUB_MODE.geometry;
    }
    // The exchange sets window mode and reads the earlier state in one atomic step, so of two
    // simultaneous callers only one can see 0.
    const bool was_window = HUB_STATE.exchange(1) != 0;
    const auto visible = hub->is_visible();
    // A failed visibility query counts as not visible, so the full setup below runs again rather
    // than being skipped.
    const bool already = was_window && visible.ok() && visible.value();
    if (!already) {
        hub->set_always_on_top(false);
        hub->set_skip_taskbar(false);
        hub->set_resizable(true);
        hub->set_min_size(framework::Size{true, 900, 600});
        if (saved && usable(*saved)) {
            hub->set_position(
                framework::Position{false, double(saved->position.x), double(saved->position.y)});
            hub->set_size(
                framework::Size{false, double(saved->size.width), double(saved->size.height)});
        } else {
            // The size comes before centring, which depends on it.
            hub->set_size(framework::Size{true, 1280, 820});
            hub->center();
            hub->maximize();
        }
        host.emit_to("hub", "hub-mode", "window");
    }
    // Also runs for a hub that is already open, so a minimised one comes back and gets the focus
    // without its placement being touched.
    hub->unminimize();
    hub->show();
    hub->set_focus();
}

void save_hub_geometry(WindowPort& hub) {
    // A maximised window's own size is not the placement to come back to, nor is the spot a
    // minimised or hidden window reports.
    if (const auto m = hub.is_maximized(); m.ok() && m.value()) return;
    if (const auto m = hub.is_minimized(); m.ok() && m.value()) return;
    // Stricter than the two checks above: if visibility can't be read nothing is saved, whereas a
    // failed maximised or minimised query lets the save go on.
    if (const auto v = hub.is_visible(); !v.ok() || !v.value()) return;
    const auto pos = hub.outer_position();
    const auto size = hub.outer_size();
    if (!pos.ok() || !size.ok()) return;
    keep_hub_geometry(pos.value(), size.value());
}

void keep_hub_geometry(framework::PhysicalPosition position, framework::PhysicalSize size) {
    HubGeometry g{position, size, {}};
    if (!usable(g)) return;
    std::lock_guard lock(HUB_MODE.lock);
    HUB_MODE.geometry = std::move(g);
}

void hide_hub(WindowPort& hub) {
    if (taskbar_keep().load()) {
        // The button must stay for the player to bring it back, whatever mode left it hidden.
        (void)hub.set_skip_taskbar(false);
        hub.minimize_inactive();
    } else {
        hub.hide();
    }
}

bool handle_deep_link(Host& host, std::string_view link) {
    // The limit counts the whole link, scheme included: 400 bytes pass and 401 are refused.
    if (link.empty() || link.size() > DEEP_LINK_MAX_BYTES || !starts_with_link_scheme(link))
        return false;
    {
        // Stored before the hub is opened and the event sent, so a page that reacts by taking the
        // link finds it. A newer link replaces one not yet taken.
        std::lock_guard lock(PENDING_DEEP_LINK.lock);
        PENDING_DEEP_LINK.link = std::string(link);
    }
    open_app_window(host);
    host.emit_to("hub", "deep-link", nullptr);
    return true;
}

std::optional<std::string> deep_link_take() {
    std::lock_guard lock(PENDING_DEEP_LINK.lock);
    std::optional<std::string> out = std::move(PENDING_DEEP_LINK.link);
    // Moving from an optional leaves it engaged, so without this reset the next call would return
    // a leftover string instead of nothing.
    PENDING_DEEP_LINK.link.reset();
    return out;
}

std::string app_hotkeys() {
    std::lock_guard lock(APP_HOTKEYS.lock);
    return APP_HOTKEYS.hub_key ? *APP_HOTKEYS.hub_key : std::string(DEFAULT_HUB_KEY);
}

// Puts the process-wide state back to fixed starting values; note that FULLSCREEN_HUB and the
// taskbar flag start as true. The locks are taken one after another, never nested, so another
// thread can observe a partly reset state.
void reset_process_flags() {
    HUB_STATE = 0;
    BACKDROP_ON = false;
    STUDIO_ON = false;
    FORCE_EXCLUSIVE = false;
    FULLSCREEN_HUB = true;
    CFG_WAS_SAVED = false;
    DECK_LAYER = false;
    DECK_KEYS = 0;
    DECK_KEY_MODE = 0;
    TYPING_MODE = false;
    LAST_HUB_KEY_MS = 0;
    INGAME_LAST_SEEN_MS = 0;
    DECK_SCREEN = false;
    taskbar_keep() = true;
    {
        std::lock_guard l(PENDING_DEEP_LINK.lock);
        PENDING_DEEP_LINK.link.reset();
    }
    {
        std::lock_guard l(HUB_MODE.lock);
        HUB_MODE.was_visible = false;
        HUB_MODE.was_maximized = false;
        HUB_MODE.geometry.reset();
    }
    {
        std::lock_guard l(APP_HOTKEYS.lock);
        APP_HOTKEYS.hub_key.reset();
    }
}

}  // namespace shell
