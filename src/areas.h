// The areas that are part of this build, above the shell: main() lets each of them join before
// the program starts (src/areas.cpp is made from the build's MIRELOQUIN_AREAS).
#pragma once

#include <string_view>
#include <vector>

#include "shell/joins.h"

namespace areas {

// Runs every built area's install function. A row filled twice, or a name with no row, throws
// std::logic_error naming the command and the areas.
void join(shell::Joins& joins);

// The folder names of the areas that joined, in the order they did.
const std::vector<std::string_view>& joined();

}  // namespace areas
