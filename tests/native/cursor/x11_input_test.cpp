// The X11 pointer, key and raw-move readers against a private X server, driven through XTest.
// gtest first: Xlib's macros (None, Bool) would break its headers.
// clang-format off
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "overlay/x11_session.h"
#include "platform/other_windows.h"
#include "platform/pointer_keys.h"

namespace {

using overlay::testing::wait_for;

// One X server serves the whole suite, while each test opens its own connection to it for sending
// input. The readers under test use connections of their own, so input sent here reaches them
// through the server as a real device's would.
class X11InputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = std::filesystem::temp_directory_path() / ("cursor-x11-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        session = new overlay::testing::X11Session();
        // Kept as a flag and not asserted here, so that SetUp can choose between a skip and a
        // failure for each test.
        ready = session->start(dir);
    }
    static void TearDownTestSuite() {
        // The session was started on this folder, so it is ended before the folder is removed.
        delete session;
        std::filesystem::remove_all(dir);
    }
    void SetUp() override {
        // Programs that are not installed skip the test, but a server that is installed and does
        // not start is a failure.
        if (!ready && !session->installed) GTEST_SKIP() << "no Xvfb and openbox here (" << session->why << ")";
        ASSERT_TRUE(ready) << session->why;
        // A null name makes Xlib take the server from DISPLAY, so the session must have been
        // started by now.
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a skip or a failed assertion in SetUp too, and then
        // there is no connection to close.
        if (d) XCloseDisplay(d);
    }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down, CurrentTime);
        // Waits until the server has handled the key. Without it the event could still sit in this
        // connection's buffer when the reader asks over its own.
        XSync(d, False);
    }
    static inline std::filesystem::path dir;
    static inline overlay::testing::X11Session* session = nullptr;
    static inline bool ready = false;
    Display* d = nullptr;
};

TEST_F(X11InputTest, PointerButtonsAndKeysByVirtualKeyCode) {
    auto input = platform::open_pointer_keys();
    ASSERT_NE(input, nullptr);
    // Screen -1 means the screen the pointer is on. Button 3 is the right button in X's numbering,
    // where 2 is the middle one.
    XTestFakeMotionEvent(d, -1, 640, 410, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XSync(d, False);
    auto p = input->pointer();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->x, 640);
    EXPECT_EQ(p->y, 410);
    EXPECT_FALSE(p->left);
    EXPECT_TRUE(p->right);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XSync(d, False);
    EXPECT_FALSE(input->pointer()->right);

    struct Case {
        KeySym sym;
        std::uint32_t vk;
    };
    const std::vector<Case> cases = {{XK_z, 0x5A},       {XK_x, 0x58},      {XK_1, 0x31},
                                     {XK_KP_4, 0x64},    {XK_F1, 0x70},     {XK_Alt_L, 0xA4},
                                     {XK_Shift_R, 0xA1}, {XK_period, 0xBE}, {XK_bracketright, 0xDD},
                                     {XK_space, 0x20}};
    for (const auto& c : cases) {
        // 0x5B is a key that is not pressed in this test. It stands second here and first in the
        // next check, so a reader that swapped the two answers would be caught.
        EXPECT_EQ(input->keys_held(c.vk, 0x5B), (std::pair{false, false})) << c.vk;
        key(c.sym, true);
        EXPECT_EQ(input->keys_held(0x5B, c.vk), (std::pair{false, true})) << c.vk;
        key(c.sym, false);
        // The same code in both places must give the same answer twice, and the release must be
        // seen before the next row begins.
        EXPECT_EQ(input->keys_held(c.vk, c.vk), (std::pair{false, false})) << c.vk;
    }
    EXPECT_EQ(input->keys_held(0x07, 0x3A), (std::pair{false, false}));  // codes no key carries
}

TEST_F(X11InputTest, PointerAndKeysInOneLookReadWhatEachReadsAlone) {
    auto input = platform::open_pointer_keys();
    ASSERT_NE(input, nullptr);
    struct Case {
        int x, y;
        unsigned button;  // 0: none
        KeySym sym;       // 0: none
        platform::PointerReading pointer;
        std::pair<bool, bool> keys;
    };
    // The rows mix a button and a key so that each shows up alone and together: the second holds
    // the left button and Z, giving left = true and keys {true, false}.
    const std::vector<Case> cases = {
        {12, 34, 0, 0, {12, 34, false, false}, {false, false}},
        {700, 20, 1, XK_z, {700, 20, true, false}, {true, false}},
        {5, 900, 3, XK_x, {5, 900, false, true}, {false, true}},
        {1023, 767, 0, XK_x, {1023, 767, false, false}, {false, true}},
    };
    for (const auto& c : cases) {
        XTestFakeMotionEvent(d, -1, c.x, c.y, CurrentTime);
        if (c.button) XTestFakeButtonEvent(d, c.button, True, CurrentTime);
        if (c.sym) key(c.sym, true);
        // key() already waits for the server, but the first row presses nothing and its move needs
        // this wait.
        XSync(d, False);
        const auto both = input->pointer_and_keys(0x5A, 0x58);
        ASSERT_TRUE(both.pointer.has_value()) << c.x;
        EXPECT_EQ(both.pointer->x, c.pointer.x);
        EXPECT_EQ(both.pointer->y, c.pointer.y);
        EXPECT_EQ(both.pointer->left, c.pointer.left) << c.x;
        EXPECT_EQ(both.pointer->right, c.pointer.right) << c.x;
        EXPECT_EQ(both.keys, c.keys) << c.x;
        // The state has not changed since the combined look, so asking for the keys alone must
        // give the same pair.
        EXPECT_EQ(input->keys_held(0x5A, 0x58), c.keys) << c.x;
        // Key and button are released before the next row, which would otherwise find them still
        // held.
        if (c.sym) key(c.sym, false);
        if (c.button) XTestFakeButtonEvent(d, c.button, False, CurrentTime);
        XSync(d, False);
        EXPECT_EQ(input->pointer_and_keys(0x5A, 0x58).keys, (std::pair{false, false})) << c.x;
    }
}

TEST_F(X11InputTest, KeyAndButtonChangesAreToldWithoutAReading) {
    auto input = platform::open_pointer_keys();
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->inputs_may_have_changed());  // nothing was followed before this
    // XSync shows that the server has handled the request, not that the event has reached the
    // reader's own connection; the pause leaves time for that.
    const auto settle = [&] {
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    // Read until nothing more is told: a device that drives the core keyboard for the first time
    // brings a layout notice of its own after its key.
    const auto quiet = [&] {
        return wait_for([&] {
            input->pointer_and_keys(0x5A, 0x58);
            settle();
            return !input->inputs_may_have_changed();
        });
    };
    ASSERT_TRUE(quiet());
    XTestFakeMotionEvent(d, -1, 300, 300, CurrentTime);
    // A negative result cannot be waited for, so the move is given time to arrive before the check
    // that nothing was told.
    settle();
    EXPECT_FALSE(input->inputs_may_have_changed()) << "a move changes no key";
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    // Each press is followed by its release, so a release is tested as a change of its own and
    // nothing stays held at the end.
    const std::vector<Step> steps = {
        {"z down", [&] { key(XK_z, true); }},
        {"z up", [&] { key(XK_z, false); }},
        {"left down", [&] { XTestFakeButtonEvent(d, 1, True, CurrentTime); }},
        {"left up", [&] { XTestFakeButtonEvent(d, 1, False, CurrentTime); }},
        {"right down", [&] { XTestFakeButtonEvent(d, 3, True, CurrentTime); }},
        {"right up", [&] { XTestFakeButtonEvent(d, 3, False, CurrentTime); }},
    };
    for (const auto& step : steps) {
        // Without a quiet reader a change left over from the step before would satisfy the check
        // below, and this step would pass without being seen.
        ASSERT_TRUE(quiet()) << step.what;
        step.act();
        XSync(d, False);
        // Polls without taking a reading, since a change must be told on its own.
        EXPECT_TRUE(wait_for([&] { return input->inputs_may_have_changed(); })) << step.what;
    }
}

TEST_F(X11InputTest, TheForegroundOwnerIsFollowed) {
    auto input = platform::open_pointer_keys();
    auto windows = platform::open_other_windows();
    ASSERT_NE(input, nullptr);
    ASSERT_NE(windows, nullptr);
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    // Xlib expects data of format 32 as an array of long, also where a long has 64 bits. The pid
    // is therefore an unsigned long; a 32-bit variable would be read past its end.
    const auto set_pid = [&](Window w, unsigned long pid) {
        XChangeProperty(d, w, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        XSync(d, False);
    };
    const auto make = [&](int x, unsigned long pid) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, 0, 300, 300, 0, 0, 0);
        // The owner is set before the window is mapped, so the window manager finds it there when
        // the window appears.
        set_pid(w, pid);
        XMapWindow(d, w);
        XSync(d, False);
        return w;
    };
    // Followed and asked for agree, and on the expected owner; the window manager may not hold
    // a window just mapped yet, so an activation is asked for again until it is done.
    const auto owner_is = [&](std::uint32_t pid, Window activate = 0) {
        return wait_for([&] {
            if (activate) windows->activate(activate);
            const auto followed = input->foreground_pid();
            return followed && *followed == pid && windows->foreground_pid() == pid;
        });
    };
    // The windows are 300 px wide and stand at 0 and 400, so neither is placed over the other.
    const Window a = make(0, 1111), b = make(400, 2222);
    EXPECT_TRUE(owner_is(1111, a));
    set_pid(a, 3333);
    // No window is activated here: the change of the property alone must reach the reader, which
    // has to follow the active window's owner as well as which window is active.
    EXPECT_TRUE(owner_is(3333)) << "the active window's own process changed";
    EXPECT_TRUE(owner_is(2222, b));
    EXPECT_TRUE(owner_is(3333, a));
    XDestroyWindow(d, a);
    XSync(d, False);
    EXPECT_TRUE(wait_for([&] {
        const auto followed = input->foreground_pid();
        // Which window becomes active next is the window manager's choice, so the check asks for
        // an owner other than 3333 on which both sources agree.
        return followed && *followed != 3333 && *followed == windows->foreground_pid();
    })) << "the active window went away";
    XDestroyWindow(d, b);
    XSync(d, False);
}

TEST_F(X11InputTest, RawMovesReachTheListener) {
    // The listener runs for the life of the process, past this test: what it writes is shared.
    struct Seen {
        std::mutex lock;
        std::vector<platform::RawReport> reports;
        std::atomic<bool> failed{false};
    };
    const auto seen = std::make_shared<Seen>();
    // The thread is detached and holds its own reference to the shared state, so a report that
    // arrives after the test has returned still has somewhere to go.
    std::thread([seen] {
        auto listener = platform::make_raw_mouse_listener();
        if (!listener->run([seen](const platform::RawReport& r) {
                std::lock_guard l(seen->lock);
                seen->reports.push_back(r);
            }))
            seen->failed = true;
    }).detach();
    // The listener selects its events asynchronously; move until it reports.
    const bool arrived = wait_for([&] {
        XTestFakeRelativeMotionEvent(d, 10, 0, CurrentTime);
        XSync(d, False);
        std::lock_guard l(seen->lock);
        // A failed set-up ends the wait at once, and the assertion below then gives the reason
        // instead of a bare timeout.
        return seen->failed || !seen->reports.empty();
    });
    ASSERT_FALSE(seen->failed) << "XInput 2.2 could not be set up";
    ASSERT_TRUE(arrived);
    // The listener is still running and may append at any moment, which could move the vector's
    // elements while the first is copied.
    std::lock_guard l(seen->lock);
    const auto r = seen->reports.front();
    if (r.absolute) {
        // XTest's own pointer device reports positions over the whole root window.
        EXPECT_GE(r.x, 0.0);
        EXPECT_LE(r.x, 1.0);
    } else {
        EXPECT_EQ(r.x, 10);
        EXPECT_EQ(r.y, 0);
    }
}

TEST_F(X11InputTest, TheScreensAreTheServersAndEachTickReadsTheSameWithoutAskingAgain) {
    const auto first = platform::raw_screens();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->desktop_w, DisplayWidth(d, DefaultScreen(d)));
    EXPECT_EQ(first->desktop_h, DisplayHeight(d, DefaultScreen(d)));
    EXPECT_GT(first->primary_w, 0);
    // 250 ticks a second: each answered from what was read, with no new connection to the server.
    const auto fds = [] {
        // Listing the folder opens a descriptor too, but it does so in both counts, so they can
        // still be compared.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    // Counted after the first call, so a connection opened by that call is part of the starting
    // number; one descriptor more for each tick would make the end count 250 higher.
    const auto before = fds();
    for (int i = 0; i < 250; ++i) {
        const auto again = platform::raw_screens();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->desktop_w, first->desktop_w);
        EXPECT_EQ(again->primary_h, first->primary_h);
    }
    EXPECT_EQ(fds(), before);
}

}  // namespace
