#include "framework/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

const char* vars[] = {"APPDATA", "LOCALAPPDATA", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"};

class Env {
public:
    explicit Env(const std::map<std::string, std::string>& set) {
        for (const char* v : vars) {
            const char* old = std::getenv(v);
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

std::string show(const framework::Result<std::filesystem::path>& r) { return r ? r.value().string() : "error: " + r.error(); }

TEST(Paths, FollowTheVariablesInTheirOrder) {
    const std::string id = "com.example.app";
    struct C {
        std::map<std::string, std::string> env;
        std::string data, local, logs, runtime;
    } cases[] = {
        {{{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/a/" + id, "/a/" + id, "/a/" + id + "/logs",
         "error: unknown path"},
        {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}, {"LOCALAPPDATA", "/l"}}, "/x/" + id, "/l/" + id, "/l/" + id + "/logs",
         "error: unknown path"},
        {{{"HOME", "/h"}, {"XDG_RUNTIME_DIR", "/run/u"}}, "/h/.local/share/" + id, "/h/.local/share/" + id,
         "/h/.local/share/" + id + "/logs", "/run/u/" + id},
        // An empty or relative value does not count.
        {{{"APPDATA", ""}, {"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}}, "/h/.local/share/" + id, "/h/.local/share/" + id,
         "/h/.local/share/" + id + "/logs", "error: unknown path"},
        {{}, "error: unknown path", "error: unknown path", "error: unknown path", "error: unknown path"},
    };
    for (auto& c : cases) {
        Env env(c.env);
        EXPECT_EQ(show(framework::app_data_dir(id)), c.data);
        EXPECT_EQ(show(framework::app_local_data_dir(id)), c.local);
        EXPECT_EQ(show(framework::app_log_dir(id)), c.logs);
        EXPECT_EQ(show(framework::app_runtime_dir(id)), c.runtime);
    }
}

}  // namespace
