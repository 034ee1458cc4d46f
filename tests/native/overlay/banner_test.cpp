#include <gtest/gtest.h>

#include <thread>

#include "fakes.h"
#include "overlay/banner.h"

namespace overlay {
namespace {

using namespace std::chrono_literals;

TEST(ToastCard, IconFromALeadingSymbol) {
    struct Case {
        std::string text, icon, title;
    };
    const std::string bell = "\xF0\x9F\x94\x94";
    const std::vector<Case> cases = {
        {"\xE2\x8C\xA8 Typing mode on: app hotkeys paused (Ctrl+Shift+T to resume)", "\xE2\x8C\xA8",
         "Typing mode on: app hotkeys paused (Ctrl+Shift+T to resume)"},
        {"\xE2\x9C\x93 Saved", "\xE2\x9C\x93", "Saved"},
        {"\xE2\x9C\x93\xE2\x9C\x93 Saved", bell, "\xE2\x9C\x93\xE2\x9C\x93 Saved"},  // two symbols
        {"a Saved", bell, "a Saved"},                                                   // a letter
        {"7 maps", bell, "7 maps"},                                                     // a digit
        {"\xC3\xA9 accent", bell, "\xC3\xA9 accent"},                                   // a letter beyond ASCII
        {"\xD9\xA3 Arabic-Indic three", bell, "\xD9\xA3 Arabic-Indic three"},           // a digit beyond ASCII
        {"\xE2\x9C\x93", bell, "\xE2\x9C\x93"},                                         // no space
        {" \xE2\x9C\x93 leading space", bell, " \xE2\x9C\x93 leading space"},
        {"", bell, ""},
        {"\xFF bad", bell, "\xFF bad"},
    };
    for (const auto& c : cases) {
        const auto card = toast_card(c.text);
        EXPECT_EQ(card["icon"], c.icon) << c.text;
        EXPECT_EQ(card["title"], c.title) << c.text;
        EXPECT_EQ(card["id"], "toast");
        EXPECT_EQ(card["ttl"], 3600);
        EXPECT_EQ(card["text"], "");
        EXPECT_TRUE(card["actions"].is_array() && card["actions"].empty());
    }
}

TEST(BannerDuration, ClampedToItsRange) {
    EXPECT_EQ(banner_duration(0), 1500ms);
    EXPECT_EQ(banner_duration(6000), 6000ms);
    EXPECT_EQ(banner_duration(100000), 60000ms);
}

class BannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        OSU_EXCLUSIVE = false;
        BANNER_PAGE_READY = true;
        banner = desk.add("banner");
        banner->size = {720, 64};
    }
    void TearDown() override {
        OSU_EXCLUSIVE = false;
        BANNER_PAGE_READY = false;
    }
    testing::FakeDesk desk;
    std::shared_ptr<testing::FakeOverlayWindow> banner;
};

TEST_F(BannerTest, CentredNearTheTopWithoutCatchingClicks) {
    BannerTimer timer;
    EXPECT_TRUE(banner_show(desk, OsuWindowRect{true, 100, 50, 1600, 900}, "hello", 6000, timer));
    EXPECT_EQ(desk.log->take(), (std::vector<std::string>{"banner <- banner-text \"hello\"", "banner position 540,74",
                                                           "banner ignore_cursor 1", "banner show", "banner on_top 1"}));
}

TEST_F(BannerTest, NothingInExclusiveFullscreenBeforeThePageListensOrWithoutTheWindow) {
    // A page that never ran its script (a policy that blocks it, a load still under way) would
    // leave an empty pill on screen while the hub believed the line was shown.
    struct Case {
        const char* name;
        bool exclusive, page_ready;
    };
    for (const Case c : {Case{"exclusive fullscreen", true, true}, Case{"page not listening", false, false}}) {
        BannerTimer timer;
        OSU_EXCLUSIVE = c.exclusive;
        BANNER_PAGE_READY = c.page_ready;
        const auto seq = BANNER_SEQ.load();
        EXPECT_FALSE(banner_show(desk, OsuWindowRect{true, 0, 0, 1920, 1080}, "x", 6000, timer)) << c.name;
        EXPECT_EQ(BANNER_SEQ.load(), seq) << c.name;
        EXPECT_TRUE(desk.log->take().empty()) << c.name;
        EXPECT_FALSE(banner->visible) << c.name;
    }
    OSU_EXCLUSIVE = false;
    BANNER_PAGE_READY = true;
    BannerTimer timer;
    testing::FakeDesk empty;
    EXPECT_FALSE(banner_show(empty, OsuWindowRect{}, "x", 6000, timer));
    EXPECT_TRUE(banner_show(desk, OsuWindowRect{true, 0, 0, 1920, 1080}, "x", 6000, timer));
    EXPECT_TRUE(banner->visible);
}

TEST_F(BannerTest, OnlyTheNewestBannersEndHidesIt) {
    BannerTimer timer;
    // A first banner of 1500 ms, a second of 4000 ms half a second later: the window stays past
    // the first one's end and hides at the second one's. The margins are seconds wide, so a
    // slow machine does not change the outcome.
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(banner_show(desk, OsuWindowRect{}, "one", 0, timer));
    std::this_thread::sleep_for(500ms);
    const auto second = std::chrono::steady_clock::now();
    ASSERT_TRUE(banner_show(desk, OsuWindowRect{}, "two", 4000, timer));
    std::this_thread::sleep_until(first + 2500ms);
    ASSERT_LT(std::chrono::steady_clock::now(), second + 4000ms) << "the machine stalled for seconds";
    EXPECT_TRUE(banner->visible);
    EXPECT_TRUE(testing::wait_until([&] { return !banner->visible; }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - second, 4000ms);
}

// A window that the framework refuses to show.
class RefusingWindow : public testing::FakeOverlayWindow {
public:
    using FakeOverlayWindow::FakeOverlayWindow;
    Status show() override {
        note("show refused");
        return framework::fail("refused");
    }
};

TEST_F(BannerTest, ARefusedShowAnswersFalseAndStillEndsTheLineBefore) {
    BannerTimer timer;
    ASSERT_TRUE(banner_show(desk, OsuWindowRect{}, "one", 0, timer));
    ASSERT_TRUE(banner->visible);
    // The same window, now refusing to show: the second banner answers false, and its end
    // hides the first line, whose own timer gave way to it.
    auto refusing = std::make_shared<RefusingWindow>("banner", desk.log);
    refusing->visible = true;
    desk.windows["banner"] = refusing;
    desk.log->take();
    EXPECT_FALSE(banner_show(desk, OsuWindowRect{}, "two", 0, timer));
    EXPECT_EQ(desk.log->take(), (std::vector<std::string>{"banner <- banner-text \"two\"", "banner ignore_cursor 1",
                                                           "banner show refused"}));
    EXPECT_TRUE(testing::wait_until([&] { return !refusing->visible; }, 10s));
}

}  // namespace
}  // namespace overlay
