// The setup hook: the shared state, the tray, non-focusable overlays, the long-running threads,
// the stream server when it is on, link-scheme registration and the start-up link, and whether
// the hub shows at start.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

#include "shell/handlers.h"
#include "shell/host.h"
#include "shell/shared_state.h"

namespace shell {

inline constexpr std::string_view TRAY_TOOLTIP = "Mireloquin overlay";

struct SetupOutcome {
    std::shared_ptr<SharedState> shared;
    std::shared_ptr<MenuHandler> menu;
};

// register_state receives SharedState before the loops start. Errors of the tray end start-up.
Result<SetupOutcome> setup(Host& host, bool overlay_always,
                           const std::function<void(std::shared_ptr<SharedState>)>& register_state,
                           std::ostream& errors);

}  // namespace shell
