#include "shell/setup.h"

#include <array>
#include <ostream>

#include "framework/app.h"
#include "shell/helpers.h"
#include "shell/hub_window.h"
#include "shell/neighbours.h"

namespace shell {

namespace {

constexpr std::array<std::string_view, 3> MORE_OVERLAY_LABELS{"editbar", "guides", "elements"};

nlohmann::json link_list(const nlohmann::json& payload) {
    if (payload.is_string()) {
        auto parsed = nlohmann::json::parse(payload.get<std::string>(), nullptr, false);
        return parsed.is_discarded() ? nlohmann::json() : parsed;
    }
    return payload;
}

}  // namespace

Result<SetupOutcome> setup(Host& host, bool overlay_always,
                           const std::function<void(std::shared_ptr<SharedState>)>& register_state,
                           std::ostream& errors) {
    Neighbours& n = neighbours();
    auto shared = std::make_shared<SharedState>();

    // 2. The layout, before anything reads it.
    shared->widget_cfg->map = n.load_overlay_cfg(host);

    // 3. tosu's start-up check needs neither the tray nor the shared state.
    if (auto s = host.spawn_thread("tosu-autostart", [&host, &n] { n.tosu_autostart(host); }); !s)
        return framework::fail("failed to spawn thread: " + s.error());

    // 4-7. The tray: "Open Mireloquin", "In-game panel", the eleven widgets, "Quit".
    framework::TrayOptions options;
    options.tooltip = std::string(TRAY_TOOLTIP);
    options.items.push_back({"app", "Open Mireloquin", false, false, true});
    options.items.push_back({"hub", "In-game panel", false, false, true});
    for (const auto& widget : OVERLAY_WIDGETS) {
        bool ticked;
        {
            std::lock_guard lock(shared->widget_cfg->lock);
            const auto it = shared->widget_cfg->map.find(std::string(widget.label));
            ticked = it == shared->widget_cfg->map.end() || it->second.enabled;
        }
        options.items.push_back(
            {std::string(widget.label), std::string(widget.text), true, ticked, true});
    }
    options.items.push_back({"quit", "Quit", false, false, true});
    auto menu = std::make_shared<MenuHandler>(
        host, std::vector<std::pair<std::string, std::shared_ptr<CheckItemPort>>>{},
        shared->widget_cfg);
    options.on_menu = [menu](const std::string& id) { (*menu)(id); };
    options.on_click = [&host](const framework::TrayClick& click) { on_tray_icon_event(host, click); };
    auto items = host.create_tray(std::move(options));
    if (!items) return framework::fail(items.error());
    if (items.value().size() != OVERLAY_WIDGETS.size())
        return framework::fail("the tray gave back the wrong check items");
    for (std::size_t i = 0; i < OVERLAY_WIDGETS.size(); ++i)
        shared->tray_checks.emplace_back(std::string(OVERLAY_WIDGETS[i].label), items.value()[i]);
    menu->set_checks(shared->tray_checks);

    // 8. Overlays never take the keyboard from osu!.
    const auto unfocusable = [&host](std::string_view label) {
        auto w = host.window(label);
        if (w && w->webview_label() == label) w->set_focusable(false);
    };
    for (const auto& widget : OVERLAY_WIDGETS) unfocusable(widget.label);
    for (const auto label : MORE_OVERLAY_LABELS) unfocusable(label);

    // 9-11. The rest of the shared state, registered before any loop reads it.
    shared->stream_state = n.load_stream_state(host);
    if (shared->stream_state && shared->stream_state->enabled.load())
        n.start_stream_server(host, shared->stream_state);
    register_state(shared);

    // 12-13. The loops.
    if (auto s = host.spawn_thread("click-through", [&host, &n] { n.click_through_loop(host); });
        !s)
        return framework::fail("failed to spawn thread: " + s.error());
    OverlayThreadInputs inputs{shared->edit_mode, shared->widget_cfg, shared->stream_state,
                               shared->popped_labels, overlay_always};
    if (auto s = host.spawn_thread("overlay-loop",
                                   [&host, &n, inputs] { n.overlay_loop_thread(host, inputs); });
        !s)
        return framework::fail("failed to spawn thread: " + s.error());

    // 14. Link scheme: a failure is worth a line, not a failed start.
    if (auto s = host.register_link_schemes(); !s)
        errors << "mireloquin:// links: " << s.error() << "\n";

    // 15. Only the first start-up link. A link handle_deep_link drops leaves the start as if
    // there were none, so the hub still shows when osu! is not running.
    bool link_opened = false;
    if (const auto links = host.start_links(); !links.empty())
        link_opened = handle_deep_link(host, links.front());

    // 16. Links of later launches.
    host.listen(std::string(framework::App::opened_link_event),
                [&host](const nlohmann::json& payload) {
                    const auto list = link_list(payload);
                    if (list.is_array() && !list.empty() && list.front().is_string())
                        handle_deep_link(host, list.front().get<std::string>());
                });

    // 17. Where the hub starts.
    if (!link_opened) {
        const OsuWindowRect osu = n.find_osu_window();
        if (!osu.found)
            open_app_window(host);
        else if (taskbar_keep().load())
            n.init_hub_window(host);
    }
    return SetupOutcome{shared, menu};
}

}  // namespace shell
