// The /proc process list as the game watch keeps it: names follow an exec of the same process,
// ended processes drop out, and the full refresh still gives parents.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/processes.h"

namespace platform {
namespace {

const ProcessInfo* find(const ProcessList& list, std::uint32_t pid) {
    const auto& all = list.processes();
    const auto it = std::find_if(all.begin(), all.end(), [&](const ProcessInfo& p) { return p.pid == pid; });
    return it == all.end() ? nullptr : &*it;
}

bool named(const ProcessInfo* p, const std::string& name) {
    return p && std::find(p->names.begin(), p->names.end(), name) != p->names.end();
}

TEST(ProcessList, NamesFollowAnExecAndEndedProcessesGo) {
    if (::access("/bin/bash", X_OK) != 0 || ::access("/bin/sleep", X_OK) != 0) GTEST_SKIP() << "no bash or sleep";
    const pid_t child = ::fork();
    if (child == 0) {
        // The same process becomes "osu!.exe" (its first argument) half a second later.
        ::execl("/bin/bash", "bash", "-c", "sleep 0.5; exec -a 'osu!.exe' /bin/sleep 30", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    const auto pid = static_cast<std::uint32_t>(child);
    auto list = make_process_list();
    const auto until_named = [&](const std::string& name) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        list->refresh_names();
        while (!named(find(*list, pid), name) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            list->refresh_names();
        }
    };
    until_named("bash");  // the forked copy of this test first
    ASSERT_TRUE(named(find(*list, pid), "bash"));
    until_named("osu!.exe");
    const ProcessInfo* p = find(*list, pid);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->names, (std::vector<std::string>{"sleep", "osu!.exe"}));
    EXPECT_FALSE(p->parent);  // not read by a names-only refresh
    list->refresh();
    p = find(*list, pid);
    // The kernel counts a process's resident pages in batches: right after its exec the count
    // read may still be 0 for a moment.
    for (int i = 0; i < 250 && p && p->memory_bytes == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        list->refresh();
        p = find(*list, pid);
    }
    ASSERT_TRUE(p);
    EXPECT_EQ(p->parent, std::optional<std::uint32_t>(static_cast<std::uint32_t>(::getpid())));
    EXPECT_GT(p->memory_bytes, 0u);
    EXPECT_TRUE(named(p, "osu!.exe"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    list->refresh_names();
    EXPECT_EQ(find(*list, pid), nullptr);
    list->refresh();
    EXPECT_EQ(find(*list, pid), nullptr);
    EXPECT_TRUE(find(*list, static_cast<std::uint32_t>(::getpid())));
}

}  // namespace
}  // namespace platform
