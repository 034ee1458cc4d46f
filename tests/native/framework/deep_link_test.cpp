/*
 * Exercises how a Linux desktop hands links to the program and how a second launch reaches the
 * first. Registration is run against a temporary home named through the XDG variables, and the
 * files it writes are read back. The instance tests share a fixture with a run folder that holds a
 * lock and a socket. Whoever takes the lock serves the socket; a later claim passes its arguments
 * through it, or says that the holder cannot be reached.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "framework/gtk/core.h"
#include "framework/paths.h"
#include "framework/gtk/instance.h"
#include "framework/gtk/shortcuts.h"
#include "framework/gtk/tray.h"

namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string, so it shows up as a failed comparison in the caller.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DesktopExec, QuotesThePathByTheDesktopEntryRules) {
    // The %u stays outside the quotes, because field codes are not allowed within a quoted
    // argument.
    EXPECT_EQ(framework::desktop_exec_line("/usr/bin/mireloquin"), "\"/usr/bin/mireloquin\" %u");
    EXPECT_EQ(framework::desktop_exec_line("/opt/My Apps/mireloquin"), "\"/opt/My Apps/mireloquin\" %u");
    // $ and " are escaped inside the quotes; the backslash that escapes them is escaped again
    // by the file's own string rules; a % is doubled so it is not a field code.
    EXPECT_EQ(framework::desktop_exec_line("/a$b\"c/100%"), "\"/a\\\\$b\\\\\"c/100%%\" %u");
}

TEST(DeepLinks, RegisteringWritesTheEntryAndTheDefaultHandler) {
    fs::path home = fs::temp_directory_path() / ("deep-link-" + std::to_string(::getpid()));
    fs::remove_all(home);
    // Only the config folder is made here; data/applications is left for the registration to
    // create.
    fs::create_directories(home / "config");
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // Another program's defaults stay; an old line for our scheme is replaced.
    std::ofstream(home / "config" / "mimeapps.list")
        << "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
           "x-scheme-handler/mireloquin=old.desktop\nx-scheme-handler/https=browser.desktop\n";
    auto s = framework::register_desktop_schemes("com.example.app", "Example", "/opt/ex/app", {"mireloquin"});
    ASSERT_TRUE(s) << s.error();
    std::string entry = slurp(home / "data" / "applications" / "com.example.app.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/ex/app\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/mireloquin;\n"), std::string::npos) << entry;
    std::string mime = slurp(home / "config" / "mimeapps.list");
    // The whole file is compared, so the new line must take the old one's place and the other
    // sections and lines must keep their order.
    EXPECT_EQ(mime,
              "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
              "x-scheme-handler/mireloquin=com.example.app.desktop\nx-scheme-handler/https=browser.desktop\n");
    // Twice gives the same files.
    ASSERT_TRUE(framework::register_desktop_schemes("com.example.app", "Example", "/opt/ex/app", {"mireloquin"}));
    EXPECT_EQ(slurp(home / "config" / "mimeapps.list"), mime);
    fs::remove_all(home);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(DeepLinks, LinksAmongArgumentsAreThoseOfTheConfiguredScheme) {
    framework::AppConfig config;
    config.plugins = {{"deep-link", {{"desktop", {{"schemes", {"mireloquin"}}}}}}};
    // The scheme matches in any case but the link is returned as typed. The colon must follow the
    // scheme directly, which rules out mireloquinx, while a bare "mireloquin:" counts.
    std::vector<std::string> args = {"/usr/bin/mireloquin", "--flag", "mireloquin://watch/x", "MIRELOQUIN://rec/1",
                                     "https://example.com", "mireloquinx://no", "mireloquin:"};
    EXPECT_EQ(framework::deep_link_arguments(config, args, true),
              (std::vector<std::string>{"mireloquin://watch/x", "MIRELOQUIN://rec/1", "mireloquin:"}));
    // With true the first argument is taken as the program's name and skipped, even when it looks
    // like a link; with false it is examined too.
    EXPECT_EQ(framework::deep_link_arguments(config, {"mireloquin://a"}, true), std::vector<std::string>{});
    EXPECT_EQ(framework::deep_link_arguments(config, {"mireloquin://a"}, false), std::vector<std::string>{"mireloquin://a"});
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("instance-" + std::to_string(::getpid()));
        fs::remove_all(root);
        // The run folder is named but not created, so each test decides what a claim finds there.
        dir = root / "run";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root, dir;
    std::shared_ptr<framework::AppCore> core = std::make_shared<framework::AppCore>();
};

TEST_F(SingleInstance, TheFirstTakesTheLockAndLaterLaunchesHandOverOnce) {
    using namespace std::chrono_literals;
    auto first = framework::claim_instance(core, dir, {"prog", "a"}, "/", 1s);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first.value().server);
    struct stat st {};
    // lstat reports on the path itself, so a link in its place would not pass with its target's
    // mode.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(framework::instance_socket_path(dir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const char* arg : {"b", "c"}) {
        auto later = framework::claim_instance(core, dir, {"prog", arg}, "/", 1s);
        ASSERT_TRUE(later) << later.error();
        EXPECT_TRUE(later.value().handed);
        EXPECT_FALSE(later.value().server);
    }
    // Only later launches are listed, in order, not the first one's own arguments. They are read
    // without waiting, so a claim may report handed only once its arguments have arrived.
    EXPECT_EQ(first.value().server->received(),
              (std::vector<std::vector<std::string>>{{"prog", "b"}, {"prog", "c"}}));
    // Once the first has closed, the next launch is the one.
    first.value().server->close();
    // The first claim's object still exists here, so close itself has to give up the lock.
    auto next = framework::claim_instance(core, dir, {"prog", "d"}, "/", 1s);
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(next.value().server);
}

TEST_F(SingleInstance, AStaleSocketWithoutAHolderIsReplaced) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(framework::ensure_private_folder(dir));
    // A socket file nobody listens on, as a killed program leaves it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = framework::instance_socket_path(dir).string();
    // The extra byte copies the ending zero; the path with it must fit sun_path, 108 bytes on
    // Linux.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Binding creates the socket file, and closing the descriptor does not remove it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    // Nobody holds the lock, so the claim may remove the old file; left there, it would make a new
    // bind fail with the address in use.
    auto claim = framework::claim_instance(core, dir, {"prog"}, "/", 1s);
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_TRUE(claim.value().server);
}

TEST_F(SingleInstance, AHolderThatNeverListensIsReportedNotJoined) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(framework::ensure_private_folder(dir));
    int lock = ::open(framework::instance_lock_path(dir).c_str(), O_RDWR | O_CREAT, 0600);
    // flock belongs to the open file description, so this lock blocks another open of the same
    // file even within one process. That lets the test play the other program.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    auto claim = framework::claim_instance(core, dir, {"prog"}, "/", 200ms);
    ::close(lock);
    // An unreachable holder is a successful result with a message, not an error, and neither
    // server nor handed is set.
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_FALSE(claim.value().server);
    EXPECT_FALSE(claim.value().handed);
    EXPECT_NE(claim.value().unreachable.find("does not answer"), std::string::npos) << claim.value().unreachable;
}

TEST_F(SingleInstance, SomeoneElsesFolderOrALinkIsRefused) {
    using namespace std::chrono_literals;
    fs::create_directories(root / "elsewhere");
    // The link leads to an ordinary folder of the same user, so ownership of the target does not
    // save it. This is an error result, unlike the silent holder above.
    fs::create_directory_symlink(root / "elsewhere", dir);
    auto claim = framework::claim_instance(core, dir, {"prog"}, "/", 200ms);
    EXPECT_FALSE(claim);
}

}  // namespace
