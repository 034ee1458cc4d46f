// Hints to the system about how the program uses a block of memory.
#pragma once

#include <cstddef>

namespace platform {

// Asks for the block to be backed by large pages where the system offers them on request: a
// buffer of many megabytes filled once (a packed skin) then costs a few page faults instead of
// one per 4 KiB. Only the whole large pages inside the block are affected; nothing happens
// where the system has no such thing.
void advise_large_pages(void* block, std::size_t bytes);

}  // namespace platform
