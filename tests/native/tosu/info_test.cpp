// tosu_info: a found path is kept; a miss is searched again only 20 whole seconds later.
#include "tosu/info.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "tosu/find.h"

using namespace std::chrono_literals;
using tosu_test::TempFolder;

namespace {

TEST(TosuInfo, AMissIsSearchedAgainAfterTwentyWholeSeconds) {
    tosu::TosuState state;
    TempFolder data;
    const auto json = tosu::tosu_json_path(data.path());
    // The clock is a plain value that the steps move, so no step waits and each time is an exact
    // offset from here.
    const auto start = std::chrono::steady_clock::time_point{} + 1000s;
    auto now = start;
    int searches = 0;
    std::optional<std::filesystem::path> answer;
    // The order is running, search, clock. The search and the clock capture by reference, so
    // changing answer or now steers the next call.
    tosu::InfoInputs in{[] { return false; },
                        [&] {
                            ++searches;
                            return answer;
                        },
                        [&] { return now; }};
    // searches is the total so far, not the number made in this step.
    struct Step {
        std::chrono::milliseconds at;
        bool found_by_then;
        int searches;
    };
    // The miss at 0 ms still answers at 19,999 ms, so the total stays 1. At 20,000 ms the wait is
    // over and the total becomes 2. That is a miss too, and 40,000 ms is again 20 s on, so the
    // third search runs and finds the path.
    const std::vector<Step> steps = {
        {0ms, false, 1},
        {19'999ms, false, 1},
        {20'000ms, false, 2},
        // Found now; later calls keep the path even when tosu has gone.
        {40'000ms, true, 3},
        {500'000ms, false, 3},
    };
    for (const auto& s : steps) {
        now = start + s.at;
        answer = s.found_by_then ? std::optional<std::filesystem::path>("/t/tosu") : std::nullopt;
        const auto r = tosu::tosu_info(state, json, in);
        EXPECT_EQ(searches, s.searches) << s.at.count();
        // The total reaches 3 with the first hit, so this covers the hit and the later call, where
        // the fake would answer with nothing.
        if (s.searches == 3) {
            EXPECT_EQ(r["path"], "/t/tosu") << s.at.count();
        }
    }
    // The clock stands still here, so the fourth search can only come from the path having been
    // dropped.
    tosu::forget_lookup(state);
    (void)tosu::tosu_info(state, json, in);
    EXPECT_EQ(searches, 4);
}

TEST(TosuInfo, ReplyFieldsFromTheCacheAndTosuJson) {
    tosu::TosuState state;
    TempFolder data;
    const auto json = tosu::tosu_json_path(data.path());
    auto now = std::chrono::steady_clock::now();
    tosu::InfoInputs in{[] { return true; }, [] { return std::nullopt; }, [&] { return now; }};
    // A missing path is sent as null rather than left out. No tosu.json exists yet, so admin and
    // close_with_app show their default, true.
    EXPECT_EQ(tosu::tosu_info(state, json, in), (nlohmann::json{{"found", false},
                                                                {"path", nullptr},
                                                                {"running", true},
                                                                {"admin", true},
                                                                {"close_with_app", true}}));
    ASSERT_TRUE(tosu::set_tosu_json(json, "admin", false));
    // The state and the clock are unchanged, so the flag must be read from tosu.json on this call
    // and not kept with the lookup.
    EXPECT_EQ(tosu::tosu_info(state, json, in)["admin"], false);
}

TEST(TosuInfo, ProcessNamesMatchWholeAndIgnoreAsciiCase) {
    auto named = [](std::string n) {
        platform::ProcessInfo p;
        p.names = {std::move(n)};
        return std::vector<platform::ProcessInfo>{p};
    };
    // "tosu" and "tosu.exe" count in either case. The overlay's name and "tosux" also begin with
    // tosu, so a match on the beginning alone would mix up the two kinds of process.
    EXPECT_TRUE(tosu::any_process_named(named("Tosu.EXE"), tosu::is_tosu_name));
    EXPECT_TRUE(tosu::any_process_named(named("tosu"), tosu::is_tosu_name));
    EXPECT_FALSE(tosu::any_process_named(named("tosu-ingame-overlay"), tosu::is_tosu_name));
    EXPECT_TRUE(tosu::any_process_named(named("tosu-ingame-overlay"), tosu::is_overlay_name));
    EXPECT_FALSE(tosu::any_process_named(named("tosux"), tosu::is_tosu_name));
}

}  // namespace
