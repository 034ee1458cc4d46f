// The hub's modes over the framework's application handle.
#pragma once

#include <functional>
#include <memory>

#include "framework/app.h"
#include "overlay/hub.h"
#include "platform/other_windows.h"

namespace overlay {

// windows gives the calling thread's own display connection (nothing without a display).
std::unique_ptr<HubDesk> make_app_hub_desk(framework::App app,
                                           std::function<platform::OtherWindows*()> windows);

}  // namespace overlay
