// The two rows as the program joins them: cursor_start stores the keys, starts a session on a
// thread of its own with a fresh debug log in the data folder; cursor_stop ends it.
#include "cursor/install.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cursor/sampler.h"
#include "shell/calls.h"
#include "shell/dispatcher.h"
#include "shell/fake_host.h"
#include "shell/system_services.h"

using namespace shell;
using namespace shell::testing;

namespace {

TEST(CursorRows, StartLogsAFreshSessionAndStopEndsIt) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("cursor-rows-" + std::to_string(::getpid()));
    // A folder left by an earlier process that had the same pid would hold an old log, so it goes
    // before anything is written.
    std::filesystem::remove_all(dir);
    FakeHost host;
    host.data = dir;
    // Puts an old line into the log, so the later search can tell a log begun anew from one that
    // was appended to.
    cursor_log(dir, "page: from before the start");
    Neighbours slots;
    Joins joins(all_commands(), slots);
    joins.join("cursor", cursor::install);
    EXPECT_EQ(joins.filled_by("cursor_start"), std::optional<std::string>("cursor"));
    Dispatcher d(host, std::make_shared<SharedState>(), joins.take_rows());
    const auto call = [&](std::string name, json payload) {
        auto a = std::make_shared<Answer>();
        d.dispatch(json_call(std::move(name), std::move(payload)), recorder(a));
        host.run_all();
        return a;
    };
    // Both numbers lie below the lower bounds: 0 Hz is raised to 10 and 20 ms to 50. Two click
    // keys are taken, C = 0x43 and V = 0x56, and the third name, B, has no effect.
    auto a = call("cursor_start", json{{"hz", 0}, {"batchMs", 20}, {"keys", {"C", "V", "B"}}});
    EXPECT_EQ(value_of(*a), nullptr);
    EXPECT_EQ(host.threads, std::vector<std::string>{"cursor sampler"});
    EXPECT_TRUE(cursor::cursor_running());
    std::ifstream in(dir / "cursor-debug.log");
    std::stringstream s;
    s << in.rdbuf();
    const auto text = s.str();
    EXPECT_EQ(text.find("from before the start"), std::string::npos);
    EXPECT_NE(text.find("] sampler starts: 10 Hz, a batch every 50 ms\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("] keys watched for the click ring: K1 = 0x43, K2 = 0x56\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(value_of(*call("cursor_stop", nullptr)), nullptr);
    EXPECT_FALSE(cursor::cursor_running());
    // The click keys are globals of the process, so the codes that other tests start from are put
    // back here.
    cursor::CLICK_KEY_1 = 0x5A;
    cursor::CLICK_KEY_2 = 0x58;
    std::filesystem::remove_all(dir);
}

}  // namespace
