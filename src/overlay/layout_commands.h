// The commands that read and change the layout. They run on the main thread, lock the layout map
// once each and save before letting it go.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "overlay/desk.h"
#include "shell/shared_state.h"

namespace overlay {

// Writes the map to overlay.json; the failure text when it could not be written.
using Saver = std::function<std::optional<std::string>(const shell::WidgetMap&)>;

std::string get_overlay_cfg(shell::SharedState& sh);
// The layout is taken in memory whatever happens to the file; the failure text when the file
// could not be written, so the page does not call it applied.
std::optional<std::string> set_overlay_cfg(shell::SharedState& sh, const shell::WidgetMap& cfg,
                                           const Saver& save);
void set_widget_enabled(shell::SharedState& sh, const std::string& label, bool enabled, const Saver& save);
void toggle_widget(shell::SharedState& sh, const std::string& label, const Saver& save);
void set_widget_position(shell::SharedState& sh, const std::string& label, double fx, double fy,
                         std::optional<double> ax, std::optional<double> ay, const Saver& save);
void reset_widget_position(shell::SharedState& sh, const std::string& label, const Saver& save);
// Adds or removes the label; an opened box is pulled inside its monitor's work area.
void pop_state(shell::SharedState& sh, Desk& desk, const std::string& label, bool open);

}  // namespace overlay
