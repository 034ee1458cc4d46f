// The tosu area joins the program: its command rows and the start/exit neighbour slots.
#pragma once

#include "shell/joins.h"

namespace tosu {
void install(shell::Joins& j);
}
