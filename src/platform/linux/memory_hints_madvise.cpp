/*
 * Rounds a block inwards to whole 2 MiB pages and asks for huge pages there, leaving memory
 * outside the block alone.
 */
#include <sys/mman.h>

#include <cstdint>

#include "platform/memory_hints.h"

namespace platform {

void advise_large_pages(void* block, std::size_t bytes) {
    constexpr std::uintptr_t large = 2u << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const auto first = (begin + large - 1) & ~(large - 1);
    // A block from 1 MiB to 5 MiB yields 2 to 4 MiB.
    const auto last = (begin + bytes) & ~(large - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace platform
