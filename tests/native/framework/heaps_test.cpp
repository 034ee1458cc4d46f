/*
 * Checks how the program's own malloc settings are joined to a glibc tunables string that may
 * already be set.
 */
#include "framework/heaps.h"

#include <gtest/gtest.h>

namespace {

TEST(HeapTunables, AddedToWhatIsSetUnlessTheUserSetMallocTunables) {
    const std::string ours = "glibc.malloc.mmap_threshold=262144:glibc.malloc.trim_threshold=262144";
    struct Case {
        const char* current;
        std::optional<std::string> want;
    } cases[] = {
        {nullptr, ours},
        {"", ours},
        {"glibc.rtld.optional_static_tls=2048", "glibc.rtld.optional_static_tls=2048:" + ours},
        {"glibc.malloc.arena_max=2", std::nullopt},
        {"glibc.pthread.rseq=0:glibc.malloc.trim_threshold=0", std::nullopt},
    };
    // Unset and empty both give our settings alone, with no leading colon. A glibc.malloc entry,
    // first or later in the list, gives nullopt, so nothing is added to the user's choice.
    for (const auto& c : cases) EXPECT_EQ(framework::heap_tunables(c.current), c.want) << (c.current ? c.current : "(unset)");
}

}  // namespace
