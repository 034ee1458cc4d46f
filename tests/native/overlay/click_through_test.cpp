/*
 * Checks the hit test, the cycle that decides whether an overlay window takes clicks or lets them
 * through, and the formula that places a window along one axis. The cycle tests fill two
 * process-wide lists, the hit regions by label and the origins of the shown windows, then run a
 * cycle with a cursor and callbacks that record what it asks for. The loop object remembers its
 * last requests, so the order of the cycles within a test matters.
 */
#include <gtest/gtest.h>

#include <climits>

#include "overlay/click_through.h"
#include "overlay/loop.h"

namespace overlay {
namespace {

// The rectangle is relative to the window's origin and the cursor is in screen coordinates. With
// origin 100 and x 10, the left edge is 110 and inside, while 110 + 20 = 130 is already outside,
// so 129 is the last column that counts.
TEST(HitTest, EdgesSizesAndLargeValues) {
    struct Case {
        framework::Rect r;
        int ox, oy, cx, cy;
        bool inside;
    };
    // The last row is the one that catches 32-bit sums: its right edge, INT_MAX - 5 + INT_MAX,
    // would wrap to -7 and put the cursor outside.
    const std::vector<Case> cases = {
        {{10, 10, 20, 20}, 100, 100, 110, 110, true},   // left and top edges inside
        {{10, 10, 20, 20}, 100, 100, 130, 115, false},  // x + w outside
        {{10, 10, 20, 20}, 100, 100, 115, 130, false},  // y + h outside
        {{10, 10, 20, 20}, 100, 100, 129, 129, true},
        {{10, 10, 0, 20}, 100, 100, 110, 110, false},   // zero width
        {{10, 10, 20, -5}, 100, 100, 110, 110, false},  // negative height
        {{INT_MAX, 0, INT_MAX, 10}, INT_MAX, 0, INT_MAX, 5, false},  // sums past 2^31 do not wrap
        {{INT_MIN, 0, 10, 10}, -10, 0, INT_MAX, 5, false},
        {{0, 0, INT_MAX, INT_MAX}, INT_MAX - 5, INT_MAX - 5, INT_MAX - 1, INT_MAX - 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rect_contains(c.r, c.ox, c.oy, c.cx, c.cy), c.inside)
            << c.r.x << "," << c.r.y << "," << c.r.width << "," << c.r.height << " at " << c.cx << "," << c.cy;
}

class ClickThroughTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        {
            // The inner scope lets go of this lock before the next one is taken, so the two are
            // not held together.
            std::lock_guard l(HIT_REGIONS.lock);
            HIT_REGIONS.list.clear();
        }
        std::lock_guard l(OVERLAY_ORIGINS.lock);
        OVERLAY_ORIGINS.list.clear();
    }
    // Replaces the whole list: a label left out counts as a hidden window.
    static void origins(std::vector<OverlayOrigin> list) {
        std::lock_guard l(OVERLAY_ORIGINS.lock);
        OVERLAY_ORIGINS.list = std::move(list);
    }
    std::vector<std::string> cycle(int x, int y) {
        std::vector<std::string> sent;
        loop.cycle(std::pair{x, y}, [&](const std::string& label, bool through) {
            sent.push_back(label + (through ? " through" : " take"));
            return true;
        });
        return sent;
    }
    // Kept across the cycles of one test, since a request is judged against the one before it.
    ClickThrough loop;
};

// With the origin at 1000,500 the rectangles cover x 1000 to 1049 and 1060 to 1109, so 1055 falls
// in the gap between them and turns the window to through.
TEST_F(ClickThroughTest, RequestsOnlyOnChange) {
    set_hit_regions("live", false, {{0, 0, 50, 20}, {60, 0, 50, 20}});
    origins({{"live", 1000, 500}});
    EXPECT_EQ(cycle(1010, 510), (std::vector<std::string>{"live take"}));
    EXPECT_TRUE(cycle(1010, 510).empty());          // still
    EXPECT_TRUE(cycle(1070, 510).empty());          // into the other rectangle
    EXPECT_EQ(cycle(1055, 510), (std::vector<std::string>{"live through"}));
    EXPECT_EQ(cycle(1000, 500), (std::vector<std::string>{"live take"}));
}

TEST_F(ClickThroughTest, UnlistedOrSilentWindowsAreLeftAlone) {
    set_hit_regions("board", false, {});
    // board is hidden (not in the origins); keys never sent regions.
    origins({{"keys", 0, 0}});
    EXPECT_TRUE(cycle(5, 5).empty());
    origins({{"keys", 0, 0}, {"board", 0, 0}});
    EXPECT_EQ(cycle(5, 5), (std::vector<std::string>{"board through"}));  // empty list: through everywhere
    EXPECT_FALSE(loop.last_requests().count("keys"));
}

// The interactive flag makes the loop forget its last request as well as stay silent. If it kept
// the old value, the final cycle would see no change and send nothing.
TEST_F(ClickThroughTest, InteractiveWindowIsLeftToThePageAndResentAfter) {
    set_hit_regions("live", false, {});
    origins({{"live", 0, 0}});
    EXPECT_EQ(cycle(5, 5), (std::vector<std::string>{"live through"}));
    set_hit_regions("live", true, {});
    EXPECT_TRUE(cycle(5, 5).empty());
    EXPECT_FALSE(loop.last_requests().count("live"));
    set_hit_regions("live", false, {});
    EXPECT_EQ(cycle(5, 5), (std::vector<std::string>{"live through"}));  // same value, sent again
}

// Setting a label again drops its old entry and appends the new one, which is why live ends up
// behind run.
TEST_F(ClickThroughTest, OneEntryPerLabelTheLaterOne) {
    set_hit_regions("live", false, {{0, 0, 10, 10}});
    set_hit_regions("run", false, {});
    set_hit_regions("live", true, {});
    std::lock_guard l(HIT_REGIONS.lock);
    ASSERT_EQ(HIT_REGIONS.list.size(), 2u);
    EXPECT_EQ(HIT_REGIONS.list[1].label, "live");
    EXPECT_TRUE(HIT_REGIONS.list[1].interactive);
}

TEST_F(ClickThroughTest, NoCursorNoRequest) {
    set_hit_regions("live", false, {});
    origins({{"live", 0, 0}});
    int calls = 0;
    loop.cycle(std::nullopt, [&](const std::string&, bool) { return ++calls, true; });
    EXPECT_EQ(calls, 0);
}

// The cursor can also be passed as a function, called only when a shown window has an entry. An
// entry marked interactive is enough to cause the read, though no request follows.
TEST_F(ClickThroughTest, CursorReadOnlyWhenAListedWindowHasAnEntry) {
    int reads = 0;
    const auto read = [&] {
        ++reads;
        return ClickThrough::Cursor{std::pair{5, 5}};
    };
    std::vector<std::string> sent;
    const auto request = [&](const std::string& label, bool through) {
        sent.push_back(label + (through ? " through" : " take"));
        return true;
    };
    set_hit_regions("board", true, {});
    loop.cycle(read, request);  // nothing shown
    origins({{"keys", 0, 0}});
    loop.cycle(read, request);  // shown, but without regions
    EXPECT_EQ(reads, 0);
    origins({{"keys", 0, 0}, {"board", 0, 0}});
    loop.cycle(read, request);  // an interactive entry: read, nothing sent
    EXPECT_EQ(reads, 1);
    set_hit_regions("keys", false, {{0, 0, 10, 10}});
    loop.cycle(read, request);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(sent, (std::vector<std::string>{"keys take"}));
}

// Each shown window gets what its page paints once per change, whatever the cursor does; a
// window hidden and shown again (perhaps made again under its label) gets it again.
TEST_F(ClickThroughTest, DrawnRegionsGoToShownWindowsOncePerChange) {
    using Rects = std::vector<framework::Rect>;
    std::vector<std::string> shaped;
    const auto shape = [&](const std::string& label, const std::optional<Rects>& drawn) {
        shaped.push_back(label + (drawn ? " " + std::to_string(drawn->size()) : " whole"));
    };
    const auto request = [](const std::string&, bool) { return true; };
    const auto run = [&] {
        shaped.clear();
        // Without a cursor no click request can be made, yet the drawn regions still go out.
        loop.cycle(std::nullopt, request, shape);
        return shaped;
    };
    set_hit_regions("live", false, {}, Rects{{8, 8, 300, 120}});
    set_hit_regions("board", false, {});  // said nothing of its drawing: the whole window
    EXPECT_TRUE(run().empty());           // neither shown
    origins({{"live", 10, 10}, {"board", 400, 10}});
    EXPECT_EQ(run(), (std::vector<std::string>{"live 1", "board whole"}));
    EXPECT_TRUE(run().empty());
    set_hit_regions("live", false, {}, Rects{{8, 8, 300, 60}, {8, 70, 40, 20}});
    set_hit_regions("board", false, {}, Rects{});  // faded out: nothing painted
    EXPECT_EQ(run(), (std::vector<std::string>{"live 2", "board 0"}));
    origins({{"board", 400, 10}});
    EXPECT_TRUE(run().empty());
    // live was off the list for one cycle and is told its two rectangles again, while board stayed
    // shown and hears nothing.
    origins({{"live", 10, 10}, {"board", 400, 10}});
    EXPECT_EQ(run(), (std::vector<std::string>{"live 2"}));
}

// The result is start + f * length - a * size, rounded, then held between start and start + length
// - size if the window fits. For 0.5, 0.5 and size 300 that is 960 - 150 = 810. The last two rows
// use a window larger than the area, so no clamp hides how NaN and a huge value are turned into an
// int.
TEST(Placement, FormulaHalvesAndClamps) {
    struct Case {
        double f, a;
        int start, length, size, want;
    };
    const std::vector<Case> cases = {
        {1, 1, 0, 1920, 300, 1620},
        {0.5, 0.5, 0, 1920, 300, 810},
        {1.2, 0, 0, 1920, 300, 1620},     // 2304 clamped
        {0, 0, 0, 1920, 2000, 0},         // wider than the area: not clamped
        {0.5, 1, 0, 1920, 2000, -1040},   // and not pulled back either
        {-0.5, 0, 100, 1000, 100, 100},   // clamped to the start
        {0.0005, 0, 0, 1000, 10, 1},      // 0.5 rounds away from zero
        {0, 0.5, 0, 1000, 1001, -501},    // -500.5 rounds to -501, area smaller than window
        {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1000, 2000, 0},
        {1e12, 0, 0, 1000, 2000, INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(place_axis(c.f, c.a, c.start, c.length, c.size), c.want) << c.f << " " << c.a << " " << c.size;
}

}  // namespace
}  // namespace overlay
