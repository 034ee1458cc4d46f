// A private X server with a window manager for the tests that need real windows: Xvfb picks a free
// display, openbox sets the EWMH properties, and the fake game runs under any name.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
        // A display number of our own, away from the ones people pick by hand; a number that is
        // taken (lock file) or whose server does not come up is skipped.
        bool started = false;
        for (int attempt = 0; attempt < 20 && !started; ++attempt) {
            const int number = 3000 + static_cast<int>((::getpid() * 7 + attempt * 131) % 4000);
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
            display_ = ":" + std::to_string(number);
            xvfb_ = spawn("/usr/bin/Xvfb", {"Xvfb", display_, "-screen", "0", "3840x1080x24", "-nolisten", "tcp"},
                          (dir / "xvfb.log").string());
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            started = wait_for([&] { return std::filesystem::exists(socket) || ::waitpid(xvfb_.pid, nullptr, WNOHANG) != 0; },
                               startup) &&
                      ::waitpid(xvfb_.pid, nullptr, WNOHANG) == 0;
            if (!started) xvfb_.stop();
        }
        if (!started) {
            why = "Xvfb did not start";
            return false;
        }
        ::setenv("DISPLAY", display_.c_str(), 1);
        wm_ = spawn("/usr/bin/openbox", {"openbox", "--sm-disable"}, (dir / "openbox.log").string());
        // openbox is ready once it has claimed the EWMH check window.
        const bool up = wait_for([] {
            FILE* p = ::popen("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", "r");
            if (!p) return false;
            char line[256] = {};
            const bool ok = std::fgets(line, sizeof line, p) && std::string(line).find("window id") != std::string::npos;
            ::pclose(p);
            return ok;
        }, startup);
        if (!up) why = "openbox did not start on " + display_;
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
