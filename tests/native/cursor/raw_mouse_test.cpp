// The raw-mouse totals, the listener's start rules and the position followed in relative mode.
#include "cursor/raw_mouse.h"

#include <gtest/gtest.h>

namespace cursor {
namespace {

const ClientArea CLIENT{100, 50, 1000, 800};
const PointF CENTRE{500, 400};  // the system cursor held in the client's middle

RawMouseTotals moves(double dx, double dy) { return {dx, dy, 0, 0, 2}; }

TEST(RawMouse, TotalsAddUpAndTakingResetsMovesButKeepsThePosition) {
    raw_mouse_take();
    for (int i = 0; i < 3; ++i) raw_mouse_add({false, 10, -2});
    raw_mouse_add({true, 0.25, 0.75});
    const auto t = raw_mouse_take();
    EXPECT_EQ(t.dx, 30);
    EXPECT_EQ(t.dy, -6);
    EXPECT_EQ(t.abs_kind, 1);
    const auto after = raw_mouse_take();
    EXPECT_EQ(after.dx, 0);
    EXPECT_EQ(after.abs_kind, 2);
    EXPECT_EQ(after.ax, 0.25);
    EXPECT_EQ(after.ay, 0.75);
}

TEST(RawMouse, HeldCursorFollowsTheRawMovesWithinTheClient) {
    const platform::RawScreens screens{0, 0, 1920, 1080, 1920, 1080};
    RelativeState st;
    // Away from the centre: the system cursor itself, remembered as the free position.
    EXPECT_EQ(relative_position(st, {300, 200}, CLIENT, moves(5, 5), 1.5, false, screens),
              (PointF{300, 200}));
    // Held: starts from the free position; three moves of +10 at 1.5 are 45 px.
    EXPECT_EQ(relative_position(st, CENTRE, CLIENT, moves(30, 0), 1.5, false, screens),
              (PointF{345, 200}));
    // Within 1.5 px of the centre still counts as held, and goes on from the followed position.
    EXPECT_EQ(relative_position(st, {501.5, 398.5}, CLIENT, moves(0, -10), 1.0, false, screens),
              (PointF{345, 190}));
    // Stops at the edges: 0 and W - 1, 0 and H - 1.
    EXPECT_EQ(relative_position(st, CENTRE, CLIENT, moves(-5000, 5000), 1.0, false, screens),
              (PointF{0, 799}));
    EXPECT_EQ(relative_position(st, CENTRE, CLIENT, moves(5000, -5000), 1.0, false, screens),
              (PointF{999, 0}));
    // Leaving the centre follows the system cursor again; the next hold starts from there.
    EXPECT_EQ(relative_position(st, {700, 600}, CLIENT, moves(1, 1), 1.0, false, screens),
              (PointF{700, 600}));
    EXPECT_EQ(relative_position(st, CENTRE, CLIENT, moves(2, 3), 1.0, false, screens),
              (PointF{702, 603}));
    // A first hold with nothing remembered starts at the centre.
    RelativeState fresh;
    EXPECT_EQ(relative_position(fresh, CENTRE, CLIENT, moves(10, 0), 1.0, false, screens),
              (PointF{510, 400}));
}

TEST(RawMouse, AbsoluteReportsMapOntoTheWindowOrTheScreens) {
    const platform::RawScreens screens{0, 0, 3840, 1080, 1920, 1080};
    RelativeState st;
    RawMouseTotals tablet{0, 0, 0.5, 0.5, 1};
    EXPECT_EQ(relative_position(st, CENTRE, CLIENT, tablet, 1.0, true, screens),
              (PointF{500, 400}));
    tablet.ax = 0.25;
    EXPECT_EQ(relative_position(st, CENTRE, CLIENT, tablet, 1.0, false, screens),
              (PointF{960 - 100, 540 - 50}));
    tablet.abs_kind = 0;  // the primary screen
    EXPECT_EQ(relative_position(st, CENTRE, CLIENT, tablet, 1.0, false, screens),
              (PointF{480 - 100, 540 - 50}));
    tablet.ax = 1.0;  // and it too stops at the client's edge
    EXPECT_EQ(relative_position(st, CENTRE, CLIENT, tablet, 1.0, false, screens),
              (PointF{999, 540 - 50}));
}

// A listener fake: answers the set-up result it was given.
class Listener : public platform::RawMouseListener {
  public:
    explicit Listener(bool ok) : ok_(ok) {}
    bool run(const std::function<void(const platform::RawReport&)>& report) override {
        if (ok_) report({false, 4, 0});
        return ok_;
    }

  private:
    bool ok_;
};

TEST(RawMouse, ListenerStartsOnceAndAFailedOneIsRetried) {
    RAW_MOUSE_STARTED = false;
    raw_mouse_take();
    int made = 0;
    std::vector<std::function<void()>> threads;
    const auto queue = [&](std::function<void()> body) {
        threads.push_back(std::move(body));
        return true;
    };
    const auto failing = [&] {
        ++made;
        return std::make_unique<Listener>(false);
    };
    start_raw_mouse(failing, queue);
    start_raw_mouse(failing, queue);  // already started: nothing
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_TRUE(RAW_MOUSE_STARTED.load());
    threads[0]();  // the set-up fails
    EXPECT_FALSE(RAW_MOUSE_STARTED.load());
    start_raw_mouse(
        [&] {
            ++made;
            return std::make_unique<Listener>(true);
        },
        queue);
    ASSERT_EQ(threads.size(), 2u);
    threads[1]();
    EXPECT_TRUE(RAW_MOUSE_STARTED.load());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(raw_mouse_take().dx, 4);
    // No thread could be made: the next call tries again.
    RAW_MOUSE_STARTED = false;
    start_raw_mouse(failing, [](std::function<void()>) { return false; });
    EXPECT_FALSE(RAW_MOUSE_STARTED.load());
    RAW_MOUSE_STARTED = false;
}

}  // namespace
}  // namespace cursor
