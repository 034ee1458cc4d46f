// What every program this one starts begins with: each signal at its default and none blocked,
// not what this process ignores (SIGPIPE, for its sockets) or blocks in the calling thread.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace platform {

inline void spawn_with_default_signals(posix_spawnattr_t& attr) {
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace platform
