// The application's event handlers: a window asking to close, tray clicks and menu items, global
// shortcuts, a second launch, and the end of the event loop. All run on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/shortcut.h"
#include "framework/tray.h"
#include "shell/host.h"
#include "shell/neighbours.h"
#include "shell/shared_state.h"

namespace shell {

inline constexpr std::uint64_t HUB_KEY_PAUSE_MS = 300;

using Clock = std::function<std::uint64_t()>;

// A close request of the hub keeps it alive: prevent_close is set and the hub goes away.
void on_close_requested(Host& host, const std::string& label, bool& prevent_close);
void on_tray_icon_event(Host& host, const framework::TrayClick& click);

// The menu handler holds its own copy of the check items and a handle to the layout map.
class MenuHandler {
  public:
    MenuHandler(Host& host,
                std::vector<std::pair<std::string, std::shared_ptr<CheckItemPort>>> checks,
                std::shared_ptr<LockedWidgetMap> widget_cfg);
    void operator()(const std::string& id);
    // Filled in once the tray exists (the handler is made before its items).
    void set_checks(std::vector<std::pair<std::string, std::shared_ptr<CheckItemPort>>> checks);

  private:
    Host& host_;
    std::shared_ptr<std::vector<std::pair<std::string, std::shared_ptr<CheckItemPort>>>> checks_;
    std::shared_ptr<LockedWidgetMap> widget_cfg_;
};

void on_global_shortcut(Host& host, const framework::Shortcut& shortcut,
                        framework::ShortcutState state, const Clock& clock);
void on_second_instance(Host& host, const std::vector<std::string>& args);
void on_exit(Host& host);

// A link handle_deep_link keeps: our scheme (any case), 1..400 bytes.
bool deep_link_acceptable(std::string_view link);

}  // namespace shell
