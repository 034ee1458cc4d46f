// Where the program plugs into the framework: the handlers, the command dispatcher and the setup
// hook (the shell makes them: shell/program_hooks.h).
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
