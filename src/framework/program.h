// Where the program plugs into the framework: the handlers, the command dispatcher and the setup
// hook. The shell library defines shell::program_hooks; main links it when the shell is built and
// otherwise starts with hooks that do nothing (every command answers "Command {} not found").
#pragma once

#include "framework/app.h"

namespace framework {

struct ProgramHooks {
    SecondInstanceHandler on_second_instance;
    GlobalShortcutHandler on_global_shortcut;
    WindowEventHandler on_window_event;
    CommandHandler invoke_handler;
    SetupHook setup;
    RunEventHandler on_run_event;
};

}  // namespace framework

namespace shell {
// overlay_always: OSU_OVERLAY_ALWAYS as start-up read it.
framework::ProgramHooks program_hooks(bool overlay_always);
}  // namespace shell
