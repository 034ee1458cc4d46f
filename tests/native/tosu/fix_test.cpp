// tosu_fix as ordered calls to recording fakes.
#include "tosu/fix.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// One row holds what the fakes answer, the calls expected in order and the final text.
struct Case {
    const char* name;
    // The first four are answers of the fakes; elevate is handed to tosu_fix itself.
    bool found, running, env_rewritten, kill_works, elevate;
    std::vector<std::string> calls;
    std::string answer;  // the result or the failure text
};

TEST(TosuFix, Roads) {
    const std::string env = "env /t/tosu";
    // The env file is written before the running check, so the settings can be fixed even when
    // tosu then refuses to close. Both kills are tried although the first already failed, and a
    // failed close ends the run before the sleep and the start.
    const std::vector<Case> cases = {
        {"not running",
         true,
         false,
         true,
         true,
         true,
         {"find", env, "running?", "start"},
         "restarting"},
        {"running, closed",
         true,
         true,
         false,
         true,
         true,
         {"find", env, "running?", "kill overlay", "kill tosu", "sleep 900", "start"},
         "restarting"},
        {"cannot close, settings fixed",
         true,
         true,
         true,
         false,
         false,
         {"find", env, "running?", "kill overlay", "kill tosu"},
         "tosu's settings are fixed \u2014 close tosu (it runs as administrator), then press the "
         "tosu tile"},
        {"cannot close, nothing fixed",
         true,
         true,
         false,
         false,
         true,
         {"find", env, "running?", "kill overlay", "kill tosu"},
         "couldn't close tosu \u2014 close it yourself, then press the tosu tile"},
        {"not found",
         false,
         true,
         true,
         true,
         true,
         {"find"},
         "tosu not found \u2014 set its location first"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        tosu::FixHooks h;
        h.start.find = [&]() -> std::optional<fs::path> {
            calls.push_back("find");
            return c.found ? std::optional<fs::path>("/t/tosu") : std::nullopt;
        };
        h.start.write_env = [&](const fs::path& e) {
            calls.push_back("env " + e.string());
            return c.env_rewritten;
        };
        h.start.tosu_running = [&] {
            calls.push_back("running?");
            return c.running;
        };
        // Only noted, so the 900 ms pause costs the test no time.
        h.start.sleep = [&](std::chrono::milliseconds ms) {
            calls.push_back("sleep " + std::to_string(ms.count()));
        };
        // The hook gets a bare function, so the fake tells the two matchers apart by asking about
        // "tosu": the one for tosu accepts it, the one for the overlay does not.
        h.kill_named = [&](bool (*matches)(std::string_view)) {
            calls.push_back(matches("tosu") ? "kill tosu" : "kill overlay");
            return c.kill_works;
        };
        h.start_in_background = [&] { calls.push_back("start"); };
        const auto r = tosu::tosu_fix(h, c.elevate);
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(r ? r.value() : r.error(), c.answer) << c.name;
        // Result and error texts share one column, so this checks which side the text came from:
        // "restarting" is the one success.
        EXPECT_EQ(static_cast<bool>(r), c.answer == "restarting") << c.name;
    }
}

}  // namespace
