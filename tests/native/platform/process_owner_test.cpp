// The process list names the user each process runs as: this program's own entry is ours, and a
// child that changed to another user is listed as that user's.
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

std::optional<std::uint32_t> uid_of(ProcessList& list, std::uint32_t pid) {
    list.refresh_names();
    for (const auto& p : list.processes())
        if (p.pid == pid) return p.uid;
    return std::nullopt;
}

TEST(ProcessOwner, OwnEntryIsThisUsersAndAnotherUsersChildIsTheirs) {
    auto list = make_process_list();
    EXPECT_EQ(uid_of(*list, current_process_id()), current_user_id());
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a process as another user";
    constexpr uid_t nobody = 65534;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(1);
        if (::write(ready[1], "x", 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    char c = 0;
    const bool changed = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (changed) {
        EXPECT_EQ(uid_of(*list, static_cast<std::uint32_t>(child)),
                  std::optional<std::uint32_t>(nobody));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(changed) << "the child could not become another user";
}

}  // namespace
}  // namespace platform
