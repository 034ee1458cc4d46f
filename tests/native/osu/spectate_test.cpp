// Watching a player through osu! (the link follows the client that runs).
#include "osu/spectate.h"

#include <gtest/gtest.h>


namespace {

using namespace osu;

TEST(Spectate, LinkByTheRunningClient) {
    struct Case {
        std::string what;
        bool stable;
        std::string name;
        // Matters only when osu!stable is not running; the stable link is built from the name.
        std::optional<std::uint64_t> id;
        std::string want;  // the answer, or "!" and the failure
        std::string link;  // opened, "" for none
    };
    const std::string name33(33, 'a');
    // Characters outside the kept set go first, then the length is checked, then the outer blanks
    // are trimmed. So 32 letters and three dots pass as 32, while 31 letters between two blanks
    // count as 33 and fail.
    const Case cases[] = {
        {"inner blanks escaped, outer dropped", true, "  Cool Player 2 ", std::nullopt, "stable",
         "osu://spectate/Cool%20Player%202"},
        {"characters outside the kept set left out", true, "J\xc3\xa9r\xc3\xb4me.x[1]_-", 5,
         "stable", "osu://spectate/Jrmex[1]_-"},
        {"only such characters", true, "\xc3\xa9..!", 5, "!unknown player", ""},
        {"blank only", true, "   ", 5, "!unknown player", ""},
        {"33 kept characters fail even when trimming would shorten them", true,
         " " + std::string(31, 'b') + " ", 5, "!unknown player", ""},
        {"33 characters", true, name33, 5, "!unknown player", ""},
        {"32 characters after dropped ones", true, std::string(32, 'c') + "...", std::nullopt,
         "stable", "osu://spectate/" + std::string(32, 'c')},
        {"osu!lazer: the profile", false, "anyone", 2, "lazer", "osu://u/2"},
        {"no osu!stable and no id", false, "anyone", std::nullopt, "!unknown player", ""},
        {"id 0 is none", false, "anyone", 0, "!unknown player", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> opened;
        // Stands in for the system's link opener: it records the link, and an empty result means
        // the start succeeded.
        const auto got = spectate(c.stable, c.name, c.id, [&](const std::string& link) {
            opened.push_back(link);
            return std::optional<std::string>{};
        });
        if (c.want.starts_with("!")) {
            ASSERT_TRUE(std::holds_alternative<SpectateFailure>(got)) << c.what;
            EXPECT_EQ(std::get<SpectateFailure>(got).text, c.want.substr(1)) << c.what;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.what;
            EXPECT_EQ(std::get<std::string>(got), c.want) << c.what;
        }
        // Compares the whole list, so a link opened twice, or opened despite a failure, is caught
        // too.
        EXPECT_EQ(opened,
                  c.link.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.link})
            << c.what;
    }
}

// With an id of 7 the link itself is valid, so the failure can come only from the opener, and its
// text must arrive unchanged.
TEST(Spectate, AFailedStartIsTheFailure) {
    const auto got = spectate(false, "x", 7, [](const std::string&) {
        return std::optional<std::string>("No such file or directory (os error 2)");
    });
    ASSERT_TRUE(std::holds_alternative<SpectateFailure>(got));
    EXPECT_EQ(std::get<SpectateFailure>(got).text, "No such file or directory (os error 2)");
}

}  // namespace
