// The window facility over the framework's application handle.
#pragma once

#include <memory>

#include "framework/app.h"
#include "overlay/desk.h"
#include "overlay/hotkeys.h"

namespace overlay {

std::unique_ptr<Desk> make_app_desk(framework::App app);
std::unique_ptr<Shortcuts> make_app_shortcuts(framework::App app);

}  // namespace overlay
