// Joins the replay area to the program: the pp line of the replay viewer (`replay_pp`).
#pragma once

#include "shell/joins.h"

namespace replay {

void install(shell::Joins& j);

}  // namespace replay
