// Joins the online link to the program: the rows whose work is a request to the online service
// or the updater. Until the replay-files and skins areas take them, the two uploads are here too.
#pragma once

#include "shell/joins.h"

namespace online {

void install(shell::Joins& j);

}  // namespace online
