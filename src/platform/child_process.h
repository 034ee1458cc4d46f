// Child processes started from an argument list, never through a shell. The runner feeds the
// child's inputs (standard input and any extra descriptors such as fd 3) from one writer thread,
// in order, while it drains standard output and standard error together, so neither side can
// stall the other however large the data.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ChildCommand {
    // An absolute path is started as it is; a bare name is searched on PATH.
    std::string program;
    std::vector<std::string> args;  // argv[1..]
    // inputs[0] becomes the child's standard input, inputs[1] its fd 3, inputs[2] fd 4, ...
    // Each is written whole, then closed; an empty list gives the child an empty standard input.
    std::vector<std::string> inputs;
    // Called with the child's process id once it runs (tests look at /proc/<pid>).
    std::function<void(int pid)> on_started;
};

// What a reader of a large or untrusted output adds to a run.
struct ChildStream {
    // Standard output handed over piece by piece as it arrives instead of being kept in `out`;
    // answering false stops the child (SIGKILL) and drops the rest, so a reader that sets limits
    // never holds more than one piece.
    std::function<bool(std::string_view piece)> on_output;
    // "NAME=value" entries the child gets over this process's environment.
    std::vector<std::string> env;
};

struct ChildRun {
    enum class Stage { exited, start_failed, wait_failed };
    Stage stage = Stage::start_failed;
    std::string error;  // the system's error text when the child did not start or was lost
    int exit_code = -1;  // the exit code; 128 + the signal number when a signal ended it
    std::string out;
    std::string err;
    bool stopped = false;  // on_output asked for the stop

    bool ran() const { return stage == Stage::exited; }
};

// Runs the child to its end. Never throws for the child's own failures.
ChildRun run_child(const ChildCommand& launch);
ChildRun run_child(const ChildCommand& launch, const ChildStream& stream);

// A write to a pipe whose reader has gone must fail with EPIPE, not end the program.
void ignore_broken_pipes();

}  // namespace platform
