// Joins the replay area to the program: the pp line of the replay viewer (`replay_pp`), the
// replay files of both clients, the program's recordings and videos, and the video pieces.
#pragma once

#include "shell/joins.h"

namespace replay {

void install(shell::Joins& j);

}  // namespace replay
