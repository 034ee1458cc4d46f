// A program started on its own: its working folder, its own session, and its process id.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "fakes/native/osu_folders.h"
#include "platform/desktop.h"

namespace {

// Polls up to 200 times, 10 ms apart, so about two seconds. A final newline marks the text as
// complete; after the last try whatever is there is returned, and the caller's checks fail on it.
std::string wait_for(const std::filesystem::path& p) {
    for (int i = 0; i < 200; ++i) {
        std::string text = fakes::read_all(p);
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fakes::read_all(p);
}

TEST(StartDetached, RunsInItsFolderInASessionOfItsOwnAndGivesItsPid) {
    fakes::TempFolder t;
    std::filesystem::create_directories(t / "work");
    const auto out = t / "out.txt";
    // pid, session id and working folder, as the child sees them.
    platform::DetachedStart start;
    start.program = "/bin/sh";
    // Field 6 of /proc/PID/stat is the session id; cutting at spaces works because the name "sh"
    // holds none. The rename makes out.txt appear whole, never half written.
    start.args = {"-c", "echo $$ $(cut -d' ' -f6 /proc/$$/stat) $(pwd) > '" + out.string() + ".part' && mv '" +
                            out.string() + ".part' '" + out.string() + "'\n"};
    start.working_dir = (t / "work").string();
    const auto child = platform::start_detached(start);
    ASSERT_FALSE(child.error) << *child.error;
    std::istringstream in(wait_for(out));
    int pid = 0, sid = 0;
    std::string cwd;
    in >> pid >> sid >> cwd;
    EXPECT_EQ(pid, child.pid);
    // A session's id is the pid of the process that created it, so equal numbers show that the
    // child leads its own session.
    EXPECT_EQ(sid, child.pid);
    EXPECT_NE(sid, ::getsid(0));
    EXPECT_EQ(cwd, (t / "work").string());
}

TEST(StartDetached, ReportsTheSystemsTextWhenItCannotStart) {
    fakes::TempFolder t;
    fakes::write_file(t / "osu!.exe", "MZ\x90\x00 not a program here");
    ::chmod((t / "osu!.exe").c_str(), 0755);
    // The second file exists and has its execute bit set, so the start gets past the lookup and
    // permission checks and fails on the contents.
    const std::pair<std::string, std::string> cases[] = {
        {(t / "missing").string(), "No such file or directory (os error 2)"},
        {(t / "osu!.exe").string(), "Exec format error (os error 8)"},
    };
    for (const auto& [program, text] : cases) {
        platform::DetachedStart start;
        start.program = program;
        const auto child = platform::start_detached(start);
        EXPECT_EQ(child.error, text) << program;
        EXPECT_EQ(child.pid, 0);
    }
}

}  // namespace
