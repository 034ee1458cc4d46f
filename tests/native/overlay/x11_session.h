// A private X server with a window manager for the tests that need real windows: Xvfb on a free
// display of its own, openbox setting the EWMH properties, and the fake game runs under any name.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace overlay::testing {

inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

struct Child {
    pid_t pid = -1;
    int stdin_fd = -1;
    void send(const std::string& line) const {
        const std::string text = line + "\n";
        if (stdin_fd >= 0) (void)!::write(stdin_fd, text.data(), text.size());
    }
    void stop() {
        if (stdin_fd >= 0) ::close(stdin_fd);
        stdin_fd = -1;
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

// argv[0] may differ from the program run; output goes to `log` when given.
inline Child spawn(const std::string& program, std::vector<std::string> argv, const std::string& log = {},
                   bool with_stdin = false) {
    int in[2] = {-1, -1};
    if (with_stdin && ::pipe(in) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (with_stdin) {
            ::dup2(in[0], 0);
            ::close(in[1]);
        }
        const int out = ::open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(program.c_str(), args.data());
        ::_exit(127);
    }
    if (with_stdin) ::close(in[0]);
    return Child{pid, with_stdin ? in[1] : -1};
}

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

class X11Session {
public:
    // How long Xvfb and openbox may take to come up: seconds on a machine busy with other tests.
    static constexpr std::chrono::seconds startup{20};
    bool start(const std::filesystem::path& dir) {
        if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/openbox")) {
            why = "Xvfb or openbox missing";
            installed = false;
            return false;
        }
        // A display number of our own, spread by the process id away from the numbers people pick
        // by hand and from the ones other tests just let go (a server that is ending removes its
        // socket after its lock, and a new server on the same number would lose its socket to it).
        // Xvfb names the display on a pipe once it takes connections, or ends when the number is
        // taken, and then the next number is tried.
        bool started = false;
        for (int attempt = 0; attempt < 20 && !started; ++attempt) {
            const int number = 3000 + static_cast<int>((::getpid() * 7 + attempt * 131) % 4000);
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
            display_ = ":" + std::to_string(number);
            int ready[2] = {-1, -1};
            if (::pipe(ready) != 0) {
                why = "no pipe for Xvfb";
                return false;
            }
            ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
            xvfb_ = spawn("/usr/bin/Xvfb", {"Xvfb", display_, "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                            "3840x1080x24", "-nolisten", "tcp"},
                          (dir / "xvfb.log").string());
            ::close(ready[1]);
            std::string said;
            const auto end = std::chrono::steady_clock::now() + startup;
            while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
                pollfd p{ready[0], POLLIN, 0};
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                if (::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0) continue;
                char buf[32];
                const ssize_t n = ::read(ready[0], buf, sizeof buf);
                if (n <= 0) break;  // Xvfb ended: the number is taken
                said.append(buf, static_cast<std::size_t>(n));
            }
            ::close(ready[0]);
            started = said.find('\n') != std::string::npos;
            if (!started) xvfb_.stop();
        }
        if (!started) {
            why = "Xvfb did not start: " + read_text(dir / "xvfb.log");
            return false;
        }
        ::setenv("DISPLAY", display_.c_str(), 1);
        // openbox is ready once it has claimed the EWMH check window. One that ended is started
        // again: under load it sometimes fails to open a display that Xvfb has just said it serves.
        int ends = 0;
        wm_ = spawn("/usr/bin/openbox", {"openbox", "--sm-disable"}, (dir / "openbox.log").string());
        const bool up = wait_for([&] {
            if (::waitpid(wm_.pid, nullptr, WNOHANG) != 0) {
                ++ends;
                wm_ = spawn("/usr/bin/openbox", {"openbox", "--sm-disable"}, (dir / "openbox.log").string());
                return false;
            }
            FILE* p = ::popen("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", "r");
            if (!p) return false;
            char line[256] = {};
            const bool ok = std::fgets(line, sizeof line, p) && std::string(line).find("window id") != std::string::npos;
            ::pclose(p);
            return ok;
        }, startup);
        if (!up)
            why = "openbox did not start on " + display_ + " (ended " + std::to_string(ends) + " times): " +
                  read_text(dir / "openbox.log") + " / Xvfb: " + read_text(dir / "xvfb.log");
        if (ends) std::fprintf(stderr, "x11 session: openbox ended %d times before it came up on %s\n", ends, display_.c_str());
        return up;
    }
    std::string why;
    // False where Xvfb or openbox is not installed: the tests are skipped there. Where they are
    // but the session did not come up, the tests fail (and are tried again), not skipped.
    bool installed = true;
    // Ends openbox and Xvfb; a program that leaves through _Exit (its threads still running)
    // calls it first, since no destructor runs there.
    void stop() {
        wm_.stop();
        xvfb_.stop();
    }
    ~X11Session() { stop(); }
    const std::string& display() const { return display_; }

private:
    Child xvfb_, wm_;
    std::string display_;
};

}  // namespace overlay::testing
