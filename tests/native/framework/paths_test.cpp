/*
 * Checks which folders are derived from the environment and how a private folder is created,
 * tightened or refused. Each path case runs inside an Env, which replaces the relevant variables
 * and puts the real ones back afterwards. The folder cases work on real files under a temporary
 * root and read modes back from the disk.
 */
#include "framework/paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace {

// Each variable a case sets must be listed here: the list decides what is cleared before a case
// and restored after it.
const char* vars[] = {"APPDATA", "LOCALAPPDATA", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME", "TMPDIR"};

// The environment belongs to the whole process, so no other thread should read or change it while
// an Env lives.
class Env {
public:
    explicit Env(const std::map<std::string, std::string>& set) {
        for (const char* v : vars) {
            const char* old = std::getenv(v);
            // The value is copied before the variable is unset, since the pointer from getenv may
            // not outlive that. nullopt records unset, which is kept apart from set but empty.
            saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(v);
        }
        for (auto& [k, v] : set) ::setenv(k.c_str(), v.c_str(), 1);
    }
    ~Env() {
        for (auto& [k, v] : saved_) {
            if (v) ::setenv(k.c_str(), v->c_str(), 1);
            else ::unsetenv(k.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Paths and errors share one string form, so a table row can expect either.
std::string show(const framework::Result<std::filesystem::path>& r) { return r ? r.value().string() : "error: " + r.error(); }

TEST(Paths, FollowTheVariablesInTheirOrder) {
    const std::string id = "com.example.app";
    // Without a session's runtime folder, one of our own in the temporary folder.
    const std::string own_runtime = "/tmp/" + id + "-" + std::to_string(::getuid());
    // The second row shows the split: data follows XDG_DATA_HOME to /x while local follows
    // LOCALAPPDATA to /l. Without LOCALAPPDATA local equals data, as in the first row, and logs
    // always sit under local. The runtime folder needs no HOME, so it resolves even in the last
    // row.
    struct C {
        std::map<std::string, std::string> env;
        std::string data, local, logs, runtime;
    } cases[] = {
        {{{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/a/" + id, "/a/" + id, "/a/" + id + "/logs",
         own_runtime},
        {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}, {"LOCALAPPDATA", "/l"}, {"TMPDIR", "/t"}}, "/x/" + id, "/l/" + id,
         "/l/" + id + "/logs", "/t/" + id + "-" + std::to_string(::getuid())},
        {{{"HOME", "/h"}, {"XDG_RUNTIME_DIR", "/run/u"}}, "/h/.local/share/" + id, "/h/.local/share/" + id,
         "/h/.local/share/" + id + "/logs", "/run/u/" + id},
        // An empty or relative value does not count.
        {{{"APPDATA", ""}, {"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}}, "/h/.local/share/" + id, "/h/.local/share/" + id,
         "/h/.local/share/" + id + "/logs", own_runtime},
        {{}, "error: unknown path", "error: unknown path", "error: unknown path", own_runtime},
    };
    for (auto& c : cases) {
        // Built anew in each round and destroyed at its end, so no row sees the variables of the
        // one before.
        Env env(c.env);
        EXPECT_EQ(show(framework::app_data_dir(id)), c.data);
        EXPECT_EQ(show(framework::app_local_data_dir(id)), c.local);
        EXPECT_EQ(show(framework::app_log_dir(id)), c.logs);
        EXPECT_EQ(show(framework::app_runtime_dir(id)), c.runtime);
    }
}

TEST(Paths, APrivateFolderIsOursAloneAndNeverALink) {
    auto root = std::filesystem::temp_directory_path() / ("paths-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Missing: made 0700.
    auto made = root / "made";
    ASSERT_TRUE(framework::ensure_private_folder(made).ok());
    struct stat st {};
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Ours but open to others: tightened.
    auto loose = root / "loose";
    std::filesystem::create_directory(loose);
    ::chmod(loose.c_str(), 0755);
    // Checking only reports and leaves the mode at 0755; ensuring is what changes it, after which
    // the same check passes.
    EXPECT_FALSE(framework::check_private_folder(loose).ok());
    ASSERT_TRUE(framework::ensure_private_folder(loose).ok());
    EXPECT_TRUE(framework::check_private_folder(loose).ok());
    // A link to a private folder is refused, and so is a file.
    std::filesystem::create_directory_symlink(made, root / "link");
    // The target was made 0700 above, so only the link itself can be the reason for refusal.
    EXPECT_FALSE(framework::ensure_private_folder(root / "link").ok());
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(framework::ensure_private_folder(root / "file").ok());
    std::filesystem::remove_all(root);
}

}  // namespace
