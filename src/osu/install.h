// Joins the osu! area to the program: the rows that find, start and read osu!'s clients and maps.
#pragma once

#include "shell/joins.h"

namespace osu {

void install(shell::Joins& j);

}  // namespace osu
