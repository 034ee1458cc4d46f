// A framework window behind the shell's WindowPort: the one adapter the shell's handlers and the
// areas (the overlay's hub modes) both work through.
#pragma once

#include <memory>

#include "framework/window.h"
#include "shell/host.h"

namespace shell {

// Every window here holds exactly one web view, made with the window's own label.
std::shared_ptr<WindowPort> app_window(framework::Window window);

}  // namespace shell
