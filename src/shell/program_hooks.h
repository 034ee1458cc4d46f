// The hooks main() hands to the framework's builder, with the table and the setup work of every
// area that joined (src/areas.cpp fills the Joins first).
#pragma once

#include "framework/program.h"
#include "shell/joins.h"

namespace shell {

// overlay_always: OSU_OVERLAY_ALWAYS as start-up read it.
framework::ProgramHooks program_hooks(bool overlay_always, Joins joins);

}  // namespace shell
