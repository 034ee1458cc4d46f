#include "platform/desktop.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(StartDetached, TheProgramStartsWithDefaultSignalsAndNoneBlocked) {
    // This process ignores SIGPIPE (as the program does for its sockets) and blocks SIGUSR1 in
    // the calling thread; a program started from here must inherit neither.
    auto dir = std::filesystem::temp_directory_path() / ("detached-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto out = dir / "status";
    struct sigaction old_pipe {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old_pipe);
    sigset_t usr1, old_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);

    // The child writes the SigIgn and SigBlk lines of its own status, as the kernel reports them.
    auto error = platform::start_detached(
        "/bin/sh", {"-c", "grep -E '^Sig(Ign|Blk):' /proc/self/status > " + out.string() + ".part && mv " +
                              out.string() + ".part " + out.string()});

    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ASSERT_FALSE(error) << *error;
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    std::string status = read_all(out);
    std::filesystem::remove_all(dir);
    // The kernel's masks in hexadecimal, bit n-1 for signal n; the C library keeps two real-time
    // signals of its own, so only the standard ones are looked at.
    auto mask = [&](const std::string& key) -> unsigned long long {
        auto at = status.find(key + ":\t");
        if (at == std::string::npos) return ~0ull;
        return std::stoull(status.substr(at + key.size() + 2, 16), nullptr, 16);
    };
    const unsigned long long standard = (1ull << 31) - 1;
    EXPECT_EQ(mask("SigIgn") & standard, 0u) << status;
    EXPECT_EQ(mask("SigBlk") & standard, 0u) << status;
    EXPECT_EQ(mask("SigIgn") & (1ull << (SIGPIPE - 1)), 0u) << status;
}

TEST(StartDetached, AProgramThatIsNotThereIsAnError) {
    auto error = platform::start_detached("/nonexistent/program", {});
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("os error 2"), std::string::npos) << *error;
}

}  // namespace
