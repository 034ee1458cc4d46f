// Joins the overlay area to the program: the application handle it works through (the setup
// hook hands it over), the shell's neighbour slots it fills, and the operations of its rows.
#pragma once

#include <memory>

#include "overlay/desk.h"
#include "shell/joins.h"

namespace framework {
class App;
}

namespace overlay {

void install(shell::Joins& j);

// Called once by the setup hook before anything starts; without it the loops do not run.
void attach_app(const framework::App& app);
// The attached application's window facility, or nothing.
std::shared_ptr<Desk> attached_desk();

}  // namespace overlay
