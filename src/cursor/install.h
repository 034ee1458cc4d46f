// Joins the cursor area to the program: the two rows that start and stop the sampler.
#pragma once

#include <cstdint>

#include "shell/joins.h"

namespace shell {
class Host;
}

namespace cursor {

void install(shell::Joins& j);

// Starts a sampler session on a thread of its own, ending a running one; osu!'s window and
// installations come from the slots of `n`.
void start_cursor_sampler(shell::Neighbours& n, shell::Host& host, std::uint32_t hz,
                          std::uint64_t batch_ms);

}  // namespace cursor
