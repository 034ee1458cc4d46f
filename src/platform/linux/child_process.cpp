// posix_spawn-based child runner. Every descriptor the program opens here is close-on-exec; the
// child's ends are moved onto 0, 1, 2, 3, ... by the spawn's file actions, which clears that flag
// for the child alone.
#include "platform/child_process.h"
#include "platform/heaps.h"
#include "platform/linux/spawn_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/os_error.h"


namespace platform {
namespace {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A pipe whose two ends sit above the standard descriptors, so a dup2 onto 0..N in the child
// can never be a no-op that leaves close-on-exec set.
bool make_pipe(Fd& read_end, Fd& write_end, int& error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    Fd r(fds[0]), w(fds[1]);
    int hr = ::fcntl(r.get(), F_DUPFD_CLOEXEC, 16);
    int hw = ::fcntl(w.get(), F_DUPFD_CLOEXEC, 16);
    if (hr < 0 || hw < 0) {
        error = errno;
        if (hr >= 0) ::close(hr);
        if (hw >= 0) ::close(hw);
        return false;
    }
    read_end.reset(hr);
    write_end.reset(hw);
    return true;
}

void write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // EPIPE: the child stopped reading; the rest is dropped
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void ignore_broken_pipes() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

ChildRun run_child(const ChildCommand& launch) { return run_child(launch, ChildStream{}); }

ChildRun run_child(const ChildCommand& launch, const ChildStream& stream) {
    ignore_broken_pipes();
    ChildRun run;
    const std::size_t input_count = launch.inputs.empty() ? 1 : launch.inputs.size();

    std::vector<Fd> child_in(input_count), parent_in(input_count);
    Fd out_r, out_w, err_r, err_w;
    int error = 0;
    for (std::size_t i = 0; i < input_count; ++i) {
        if (!make_pipe(child_in[i], parent_in[i], error)) {
            run.error = os_error_text(error);
            return run;
        }
    }
    if (!make_pipe(out_r, out_w, error) || !make_pipe(err_r, err_w, error)) {
        run.error = os_error_text(error);
        return run;
    }

    // A reader of a large stream takes it in bigger pieces: fewer wake-ups of both sides.
    if (stream.on_output) ::fcntl(out_r.get(), F_SETPIPE_SZ, 1 << 20);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_in[0].get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out_w.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_w.get(), 2);
    for (std::size_t i = 1; i < input_count; ++i) {
        posix_spawn_file_actions_adddup2(&actions, child_in[i].get(), static_cast<int>(i) + 2);
    }

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    spawn_with_default_signals(attr);

    std::vector<std::string> argv_store;
    argv_store.reserve(launch.args.size() + 1);
    argv_store.push_back(launch.program);
    for (const auto& a : launch.args) argv_store.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child's environment: ours as the user gave it, each name of the stream's `env`
    // replaced or added.
    ChildEnvironment env(stream.env);

    pid_t pid = -1;
    const bool has_slash = launch.program.find('/') != std::string::npos;
    int rc = has_slash
                 ? ::posix_spawn(&pid, launch.program.c_str(), &actions, &attr, argv.data(), env.envp())
                 : ::posix_spawnp(&pid, launch.program.c_str(), &actions, &attr, argv.data(),
                                  env.envp());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child's ends belong to the child now.
    for (auto& fd : child_in) fd.reset();
    out_w.reset();
    err_w.reset();
    if (rc != 0) {
        run.error = os_error_text(rc);
        return run;
    }
    if (launch.on_started) launch.on_started(pid);

    // One writer feeds the inputs in order, closing each when done, so a child that reads its
    // standard input to the end before it opens fd 3 (curl with --config -) gets both.
    std::vector<int> writer_fds;
    for (auto& fd : parent_in) writer_fds.push_back(fd.release());
    std::thread writer([&launch, writer_fds] {
        for (std::size_t i = 0; i < writer_fds.size(); ++i) {
            if (i < launch.inputs.size()) write_all(writer_fds[i], launch.inputs[i]);
            ::close(writer_fds[i]);
        }
    });

    pollfd fds[2] = {{out_r.get(), POLLIN, 0}, {err_r.get(), POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                if (i == 0 && stream.on_output) {
                    if (!run.stopped &&
                        !stream.on_output(std::string_view(buffer, static_cast<std::size_t>(got)))) {
                        run.stopped = true;
                        ::kill(pid, SIGKILL);
                    }
                } else {
                    sinks[i]->append(buffer, static_cast<std::size_t>(got));
                }
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    out_r.reset();
    err_r.reset();

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    int wait_error = waited < 0 ? errno : 0;
    writer.join();

    if (waited < 0) {
        run.stage = ChildRun::Stage::wait_failed;
        run.error = os_error_text(wait_error);
        return run;
    }
    run.stage = ChildRun::Stage::exited;
    if (WIFEXITED(status)) {
        run.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.exit_code = 128 + WTERMSIG(status);
    }
    return run;
}

}  // namespace platform
