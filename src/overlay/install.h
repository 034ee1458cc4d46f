// Joins the overlay subsystem to the program: the application handle it works through, the
// shell's neighbour operations it replaces, and the command operations of its rows.
#pragma once

#include <memory>

#include "overlay/desk.h"
#include "shell/command_table.h"
#include "shell/neighbours.h"

namespace framework {
class App;
}

namespace overlay {

// Called once by the setup hook before anything starts; without it the loops do not run.
void attach_app(const framework::App& app);
// The attached application's window facility, or nothing.
std::shared_ptr<Desk> attached_desk();

void install(shell::Neighbours& n);
// The operation of an overlay row, or nothing when the row keeps its default.
shell::Operation overlay_operation(std::string_view command);

}  // namespace overlay
