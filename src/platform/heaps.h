// How the program's processes keep freed memory. glibc raises its trim and mmap thresholds to the
// largest block freed so far, so one large buffer freed during start-up leaves a process holding
// up to twice its size at the top of its heap for good (12-19 MiB in the web process, measured;
// 3-4 MiB with fixed thresholds). Fixed thresholds give freed memory back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The GLIBC_TUNABLES value that adds the fixed thresholds to what is set now (null: nothing set);
// nothing when the user has set malloc tunables of their own, which are kept as they are.
std::optional<std::string> heap_tunables(const char* current);

// Fixes this process's thresholds and sets the tunables for the web engine's processes, which
// inherit the environment. Called first thing in main, before any other thread exists.
void bound_heaps();

// The environment for a program the player's program starts (the game, a browser, curl): this
// process's, with GLIBC_TUNABLES as the user had it before bound_heaps, then each NAME=value of
// `replaced` put in place of the name's entry or added.
std::vector<std::string> child_environment(const std::vector<std::string>& replaced = {});

// child_environment as the null-ended list that exec and posix_spawn take, holding its strings.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<std::string>& replaced = {});
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;
    char** envp() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// For a launcher that takes changes to this process's environment (a desktop launch context):
// GLIBC_TUNABLES as the user had it (nothing inside: it was not set), once bound_heaps has
// changed it; nothing when it has not.
std::optional<std::optional<std::string>> user_tunables();

}  // namespace platform
