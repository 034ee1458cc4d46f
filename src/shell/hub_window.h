// The hub as an ordinary application window: showing it, saving its place when it goes away,
// hiding it, the deep link that opens it, and the hub hotkey's text. The overlay subsystem keeps
// these and adds the overlay mode around them.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "shell/host.h"

namespace shell {

inline constexpr std::string_view DEFAULT_HUB_KEY = "Shift+KeyO";
inline constexpr std::size_t DEEP_LINK_MAX_BYTES = 400;

void open_app_window(Host& host);
// The text starts with our link scheme, "mireloquin://", in any ASCII case.
bool starts_with_link_scheme(std::string_view text);
void save_hub_geometry(WindowPort& hub);
// Keeps a window-mode placement worth restoring (corner not beyond -4999, at least 300 x 200 px);
// any other leaves the last good one in place.
void keep_hub_geometry(framework::PhysicalPosition position, framework::PhysicalSize size);
void hide_hub(WindowPort& hub);
// True when the link was accepted (stored, hub opened, `deep-link` sent).
bool handle_deep_link(Host& host, std::string_view link);
// The pending link, taken once.
std::optional<std::string> deep_link_take();
std::string app_hotkeys();

// TASKBAR_KEEP (start-up fills it from app.json).
std::atomic<bool>& taskbar_keep();

}  // namespace shell
