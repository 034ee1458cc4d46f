// What the GTK parts of the desktop services share: a GLib error as text, and the answer of a
// file or folder chooser (the chosen path on accept, nothing otherwise; the dialog goes).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The error's message (freed), or "unknown error".
std::string take_gerror(GError* error);

// Answers `done` once, when the chooser responds, and destroys it.
void answer_chooser(GtkWidget* dialog, std::function<void(std::optional<std::string>)> done);

}  // namespace platform
