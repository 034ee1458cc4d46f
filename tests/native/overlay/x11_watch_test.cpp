// The game watch on a real X server: /proc names, EWMH enumeration, minimise and focus; the
// server's stacking order and an overlay put back over the game.
#include <gtest/gtest.h>

#include "overlay/loop.h"
#include "overlay/osu_window.h"
#include "platform/processes.h"
#include "x11_session.h"

// After our own headers: Xlib's macros (Status, None) would rename what they declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace overlay {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::wait_for;

// The machine's process list narrowed to the test's own games: other tests running beside it
// start fake games of the same names, and the watch takes the first game it lists.
class OwnGames final : public platform::ProcessList {
public:
    explicit OwnGames(const std::vector<Child>& games) : all_(platform::make_process_list()), games_(games) {}
    void refresh() override {
        all_->refresh();
        keep();
    }
    void refresh_names() override {
        all_->refresh_names();
        keep();
    }
    const std::vector<platform::ProcessInfo>& processes() const override { return mine_; }

private:
    void keep() {
        mine_.clear();
        for (const auto& p : all_->processes()) {
            for (const auto& g : games_) {
                if (static_cast<std::uint32_t>(g.pid) == p.pid) mine_.push_back(p);
            }
        }
    }
    std::unique_ptr<platform::ProcessList> all_;
    const std::vector<Child>& games_;
    std::vector<platform::ProcessInfo> mine_;
};

class X11WatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("overlay-x11-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        session = new testing::X11Session();
        ready = session->start(dir);
    }
    static void TearDownTestSuite() {
        delete session;
        fs::remove_all(dir);
    }
    void SetUp() override {
        if (!ready && !session->installed) GTEST_SKIP() << "no Xvfb and openbox here (" << session->why << ")";
        ASSERT_TRUE(ready) << session->why;
        windows = platform::open_other_windows();
        ASSERT_TRUE(windows);
    }
    void TearDown() override {
        for (auto& c : games) c.stop();
    }
    // The fake game run from a hard link at `relative` under the test folder.
    Child game(const std::string& relative, std::vector<std::string> argv = {}) {
        const fs::path link = dir / relative;
        fs::create_directories(link.parent_path());
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_hard_link(OVERLAY_FAKE_OSU, link, ec);
        if (ec) fs::copy_file(OVERLAY_FAKE_OSU, link, ec);
        if (argv.empty()) argv = {link.string()};
        argv.insert(argv.end(), {"100", "80", "800", "600"});
        Child c = testing::spawn(link.string(), argv, (dir / (std::to_string(games.size()) + ".log")).string(), true);
        games.push_back(c);
        return c;
    }
    OsuWatch watch() { return osu_watch_new(std::make_unique<OwnGames>(games), windows.get()); }
    OsuWindowRect found_within(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        OsuWindowRect r;
        wait_for([&] {
            auto w = watch();
            r = find_osu_window(w);
            return r.found;
        }, limit);
        return r;
    }

    static inline fs::path dir;
    static inline testing::X11Session* session = nullptr;
    static inline bool ready = false;
    std::unique_ptr<platform::OtherWindows> windows;
    std::vector<Child> games;
};

TEST_F(X11WatchTest, GameNamesAsTheProcessListSeesThem) {
    struct Case {
        std::string link;
        std::vector<std::string> argv;
        bool found;
        bool stable;
    };
    const std::vector<Case> cases = {
        {"a/osu!.exe", {}, true, true},
        {"b/osu!lazer.exe", {}, true, true},
        {"c/OSU!.EXE", {}, true, true},
        {"d/osu.exe", {}, false, false},
        {"osulazer/osu!.exe", {}, true, false},
        {"e/fake-game", {"C:\\osu!\\osu!.exe"}, true, true},  // Wine: the Windows path as argv[0]
    };
    for (const auto& c : cases) {
        Child g = game(c.link, c.argv);
        const auto r = found_within(c.found ? std::chrono::seconds(5) : std::chrono::milliseconds(1500));
        EXPECT_EQ(r.found, c.found) << c.link;
        if (c.found) {
            auto w = watch();
            find_osu_window(w);
            EXPECT_EQ(osu_is_stable(w), c.stable) << c.link;
            ASSERT_TRUE(w.pid);
            EXPECT_EQ(*w.pid, static_cast<std::uint32_t>(g.pid)) << c.link;
            // The outer rectangle holds the frame around the 800 x 600 client area.
            EXPECT_GE(r.w, 800) << c.link;
            EXPECT_GE(r.h, 600) << c.link;
        }
        g.stop();
        games.pop_back();
    }
}

TEST_F(X11WatchTest, MinimisedRunsButIsNotFoundAndFocusRestoresIt) {
    Child g = game("f/osu!.exe");
    ASSERT_TRUE(found_within().found);
    auto w = watch();
    find_osu_window(w);
    // A window the window manager has not finished taking over ignores an iconify request:
    // ask again until it is minimised.
    bool minimised = false;
    for (int attempt = 0; attempt < 10 && !minimised; ++attempt) {
        g.send("iconify");
        minimised = wait_for([&] { return !find_osu_window(w).found; }, std::chrono::milliseconds(1000));
    }
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(w.knows_osu());
    focus_osu_window(w);
    EXPECT_TRUE(wait_for([&] { return find_osu_window(w).found && osu_holds_foreground(w); }));
    const auto client = osu_client_rect(w);
    EXPECT_TRUE(client.found);
    EXPECT_EQ(client.w, 800);
    EXPECT_EQ(client.h, 600);
}

TEST_F(X11WatchTest, LargestWindowAndResize) {
    Child g = game("g/osu!.exe");
    ASSERT_TRUE(found_within().found);
    g.send("second");  // 400 x 300, on top
    g.send("resize 1024 700");
    auto w = watch();
    EXPECT_TRUE(wait_for([&] {
        const auto r = find_osu_window(w);
        return r.found && r.w >= 1024 && r.h >= 700;
    }));
    // The two are read one after the other while the window manager may still move the focus:
    // they must come to agree, and stay apart only when the watch reads the foreground wrong.
    EXPECT_TRUE(wait_for([&] {
        return (windows->foreground_pid() == static_cast<std::uint32_t>(g.pid)) == osu_holds_foreground(w);
    }));
}

// An overlay out of the window manager's hands that comes to lie under the game's frame is put
// back over it once the wait has seen the change.
TEST_F(X11WatchTest, AnOverlayUnderTheGameIsPutBackOverIt) {
    Child g = game("h/osu!.exe");
    ASSERT_TRUE(found_within().found);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    const ::Window overlay = XCreateWindow(d, DefaultRootWindow(d), 150, 150, 200, 100, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWOverrideRedirect, &attrs);
    const long self = ::getpid();
    XChangeProperty(d, overlay, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);
    XMapWindow(d, overlay);
    XSync(d, False);

    const auto game_pid = static_cast<std::uint32_t>(g.pid);
    const auto places = [&] {
        std::optional<std::size_t> over, framed;
        const auto order = windows->stacking_order();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i].id == overlay && !over) over = i;
            // The game's window sits in the window manager's frame: the frame is what is stacked.
            if (order[i].pid == game_pid && !framed && order[i].id != order[i].client) framed = i;
        }
        return std::pair{over, framed};
    };
    const auto above = [&] {
        const auto [over, framed] = places();
        return over && framed && *over < *framed;
    };
    ASSERT_TRUE(wait_for(above));  // mapped over everything

    StackKeeper keeper;
    keeper.want(StackWish{game_pid, {overlay}, 0});
    EXPECT_FALSE(keeper.check(*windows));
    (void)windows->wait_for_restack(std::chrono::milliseconds(0));  // from here on the changes count
    XLowerWindow(d, overlay);
    XSync(d, False);
    EXPECT_FALSE(above());
    EXPECT_TRUE(windows->wait_for_restack(std::chrono::seconds(2)));
    EXPECT_TRUE(keeper.check(*windows));
    EXPECT_TRUE(wait_for(above));
    // Once over it, nothing more is asked for.
    EXPECT_FALSE(keeper.check(*windows));
    XDestroyWindow(d, overlay);
    XCloseDisplay(d);
}

}  // namespace
}  // namespace overlay
