#include "shell/handlers.h"

#include <array>

#include "shell/hub_window.h"

namespace shell {

namespace {

struct DeckKey {
    std::string_view code;
    std::string_view name;
};
constexpr std::array<DeckKey, 6> DECK_KEY_NAMES{{
    {"ArrowLeft", "left"},
    {"ArrowRight", "right"},
    {"Enter", "enter"},
    {"KeyR", "r"},
    {"KeyK", "k"},
    {"Escape", "esc"},
}};

}  // namespace

bool deep_link_acceptable(std::string_view link) {
    return !link.empty() && link.size() <= DEEP_LINK_MAX_BYTES && starts_with_link_scheme(link);
}

void on_close_requested(Host& host, const std::string& label, bool& prevent_close) {
    if (label != "hub") return;
    prevent_close = true;
    auto hub = host.window("hub");
    if (hub && HUB_STATE.load() != 0) {
        save_hub_geometry(*hub);
        hide_hub(*hub);
        return;
    }
    if (hub) hub->hide();
    neighbours().show_hub_window_mode(host, true);
}

void on_tray_icon_event(Host& host, const framework::TrayClick& click) {
    if (click.button == framework::TrayClick::Button::left &&
        click.state == framework::TrayClick::State::released && !click.double_click)
        open_app_window(host);
}

MenuHandler::MenuHandler(Host& host,
                         std::vector<std::pair<std::string, std::shared_ptr<CheckItemPort>>> checks,
                         std::shared_ptr<LockedWidgetMap> widget_cfg)
    : host_(host),
      checks_(std::make_shared<std::vector<std::pair<std::string, std::shared_ptr<CheckItemPort>>>>(
          std::move(checks))),
      widget_cfg_(std::move(widget_cfg)) {}

void MenuHandler::set_checks(
    std::vector<std::pair<std::string, std::shared_ptr<CheckItemPort>>> checks) {
    *checks_ = std::move(checks);
}

void MenuHandler::operator()(const std::string& id) {
    if (id == "app") {
        open_app_window(host_);
        return;
    }
    if (id == "hub") {
        neighbours().toggle_hub(host_);
        return;
    }
    if (id == "quit") {
        host_.exit(0);
        return;
    }
    {
        std::lock_guard lock(widget_cfg_->lock);
        const auto it = widget_cfg_->map.find(id);
        if (it == widget_cfg_->map.end()) return;
        it->second.enabled = !it->second.enabled;
        for (const auto& [label, item] : *checks_)
            if (label == id && item) item->set_checked(it->second.enabled);
    }
    // Written on the pool, so the menu never waits for the disk, but under the layout lock like
    // every other save, and from the map as it stands then: a copy taken here could land after
    // a newer save of the loop or a command and put an older layout back on disk.
    Host& host = host_;
    host.run_blocking("overlay.json", [&host, layout = widget_cfg_] {
        std::lock_guard lock(layout->lock);
        neighbours().save_overlay_cfg(host, layout->map);
    });
}

void on_global_shortcut(Host& host, const framework::Shortcut& shortcut,
                        framework::ShortcutState state, const Clock& clock) {
    if (state != framework::ShortcutState::pressed) return;
    const std::uint8_t deck_mode = DECK_KEY_MODE.load();
    if (shortcut.modifiers == framework::mod_none && deck_mode != 0) {
        for (const auto& key : DECK_KEY_NAMES) {
            if (key.code != shortcut.code) continue;
            if (deck_mode == 1 || (deck_mode == 2 && key.code == "Enter")) {
                host.emit_to("hub", "deck-key", std::string(key.name));
                return;
            }
        }
    }
    if (shortcut.modifiers == (framework::mod_control | framework::mod_shift) &&
        shortcut.code == "KeyT") {
        neighbours().start_typing_mode_toggle(host, !TYPING_MODE.load());
        return;
    }
    if (shortcut.modifiers == framework::mod_alt && shortcut.code == "KeyA") {
        host.emit("add-map-hotkey", nullptr);
        return;
    }
    const auto hub_key = host.parse_shortcut(app_hotkeys());
    if (!hub_key.ok() || !(hub_key.value() == shortcut)) return;
    const std::uint64_t now = clock();
    const std::uint64_t previous = LAST_HUB_KEY_MS.exchange(now);
    const std::uint64_t gap = now > previous ? now - previous : 0;
    if (gap > HUB_KEY_PAUSE_MS) neighbours().toggle_hub(host);
}

void on_second_instance(Host& host, const std::vector<std::string>& args) {
    host.handle_link_arguments(args);
    // The plugin passes the first link of our scheme on to handle_deep_link; when that link is
    // one it keeps, the hub opens through it. Otherwise (no link, or one it drops) the second
    // launch still brings the hub forward.
    for (const auto& arg : args) {
        if (!starts_with_link_scheme(arg)) continue;
        if (deep_link_acceptable(arg)) return;
        break;
    }
    open_app_window(host);
}

void on_exit(Host& host) { neighbours().tosu_stop_on_exit(host); }

}  // namespace shell
