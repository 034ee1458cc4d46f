// The commands that read and change the layout. They run on the main thread, lock the layout map
// once each and save before letting it go.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "overlay/desk.h"
#include "shell/shared_state.h"

namespace overlay {

using Saver = std::function<void(const shell::WidgetMap&)>;

std::string get_overlay_cfg(shell::SharedState& sh);
void set_overlay_cfg(shell::SharedState& sh, const shell::WidgetMap& cfg, const Saver& save);
void set_widget_enabled(shell::SharedState& sh, const std::string& label, bool enabled, const Saver& save);
void toggle_widget(shell::SharedState& sh, const std::string& label, const Saver& save);
void set_widget_position(shell::SharedState& sh, const std::string& label, double fx, double fy,
                         std::optional<double> ax, std::optional<double> ay, const Saver& save);
void reset_widget_position(shell::SharedState& sh, const std::string& label, const Saver& save);
// Adds or removes the label; an opened box is pulled inside its monitor's work area.
void pop_state(shell::SharedState& sh, Desk& desk, const std::string& label, bool open);

}  // namespace overlay
