/*
 * Checks that the malloc thresholds are merged into GLIBC_TUNABLES for this process while ordinary
 * children still see the user's own value. The merging rule is tested first as a plain function
 * from the current value to the new one. Then bound_heaps runs in a separate process for each
 * case, which compares its own environment with what a shell prints when started through run_child
 * and through start_detached.
 */
#include "platform/heaps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/child_process.h"
#include "platform/desktop.h"

namespace {

const std::string ours = "glibc.malloc.mmap_threshold=262144:glibc.malloc.trim_threshold=262144";

TEST(HeapTunables, AddedToWhatIsSetUnlessTheUserSetMallocTunables) {
    // Unset and empty both give the thresholds alone, with no leading colon. Other tunables are
    // kept in front, joined by a colon. One glibc.malloc name anywhere in the list, even second,
    // gives no value.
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
    for (const auto& c : cases) EXPECT_EQ(platform::heap_tunables(c.current), c.want) << (c.current ? c.current : "(unset)");
}

// What a program started through the runner, or detached, finds in GLIBC_TUNABLES ("-" when unset).
std::string seen_by_child() {
    platform::ChildCommand cmd;
    cmd.program = "/bin/sh";
    // The form ${NAME--} prints "-" only when the variable is unset; one set to an empty text
    // prints nothing, so the two stay distinct.
    cmd.args = {"-c", "printf '%s' \"${GLIBC_TUNABLES--}\""};
    return platform::run_child(cmd).out;
}
std::string seen_by_detached() {
    const auto file = std::filesystem::temp_directory_path() / ("heaps-" + std::to_string(::getpid()));
    // A leftover file would end the wait below at once, with old text.
    std::filesystem::remove(file);
    platform::start_detached("/bin/sh", {"-c", "printf '%s' \"${GLIBC_TUNABLES--}\" > " + file.string() + ".part && mv " +
                                               file.string() + ".part " + file.string()});
    // Waits at most about five seconds. If the file never comes, the text returned is empty, which
    // matches none of the expected values.
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    return text.str();
}

// Each case runs in a process of its own: the settings are made once per process, first thing.
TEST(BoundHeaps, TheWebEnginesProcessesGetTheThresholdsOtherProgramsWhatTheUserHad) {
    struct Case {
        const char* user;  // null: not set
        std::string environment;  // GLIBC_TUNABLES in this process after bound_heaps
        std::string others;  // what other programs see
    } cases[] = {
        {nullptr, ours, "-"},
        {"glibc.rtld.optional_static_tls=2048", "glibc.rtld.optional_static_tls=2048:" + ours, "glibc.rtld.optional_static_tls=2048"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2"},
    };
    for (const auto& c : cases) {
        // The exit code carries the result: 0 only if every comparison held. The last one asks for
        // exactly one GLIBC_TUNABLES entry, the caller's, since a duplicate would leave it open
        // which value a program reads.
        EXPECT_EXIT(
            {
                if (c.user) ::setenv("GLIBC_TUNABLES", c.user, 1);
                else ::unsetenv("GLIBC_TUNABLES");
                platform::bound_heaps();
                const char* now = std::getenv("GLIBC_TUNABLES");
                bool ok = now && c.environment == now;
                ok = ok && seen_by_child() == c.others && seen_by_detached() == c.others;
                // A name the caller replaces is theirs, the user's tunables or not.
                const auto env = platform::child_environment({"GLIBC_TUNABLES=glibc.malloc.arena_max=1"});
                ok = ok && std::count(env.begin(), env.end(), "GLIBC_TUNABLES=glibc.malloc.arena_max=1") == 1 &&
                     std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("GLIBC_TUNABLES=", 0) == 0; }) == 1;
                std::_Exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << (c.user ? c.user : "(unset)");
    }
}

}  // namespace
