/*
 * Starts a program that the caller does not wait for, and reports either its process id or the
 * reason it could not start. The short form fills in a DetachedStart and keeps only the error. The
 * full form builds arguments, spawn attributes and environment, spawns, and then leaves the child
 * to a detached thread that waits for its exit.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/child_process.h"
#include "platform/desktop.h"
#include "platform/heaps.h"
#include "platform/linux/spawn_signals.h"
#include "platform/os_error.h"

namespace platform {

// The old form: no working folder, no session of its own.
std::optional<std::string> start_detached(const std::string& program,
                                          const std::vector<std::string>& args) {
    return start_detached(DetachedStart{program, args, {}, false}).error;
}

DetachedChild start_detached(const DetachedStart& start) {
    std::vector<char*> argv;
    // posix_spawn wants non-const pointers but does not write through them. They point into
    // `start`, which outlives the spawn call.
    argv.push_back(const_cast<char*>(start.program.c_str()));
    for (const auto& a : start.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    // The change of folder happens in the child alone, so this process keeps its own working
    // folder.
    if (!start.working_dir.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, start.working_dir.c_str());
    spawn_with_default_signals(attr);
    if (start.new_session) {
        // The flags are read first and extended, because a plain set would drop those already on
        // the attributes.
        short flags = 0;
        ::posix_spawnattr_getflags(&attr, &flags);
        ::posix_spawnattr_setflags(&attr, static_cast<short>(flags | POSIX_SPAWN_SETSID));
    }
    ChildEnvironment env;
    pid_t pid = 0;
    // A bare name is searched for in PATH; a name with a slash is used as a path.
    const int rc = start.program.find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, start.program.c_str(), &actions, &attr,
                                        argv.data(), env.envp())
                       : ::posix_spawn(&pid, start.program.c_str(), &actions, &attr,
                                       argv.data(), env.envp());
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and errno is not consulted. The id is 0 when
    // nothing started.
    if (rc != 0) return {os_error_text(rc), 0};
    // Not waited for by the caller; a small thread collects its exit so it leaves no zombie.
    std::thread([pid] {
        // The status is thrown away; the wait is repeated only when a signal interrupts it.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {std::nullopt, static_cast<int>(pid)};
}

}  // namespace platform
