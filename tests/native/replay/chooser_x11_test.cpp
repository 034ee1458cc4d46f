// The real file chooser under a private X server: a path typed into it comes back, Escape and
// a close from the program answer nothing, and of two open choosers the newer one still closes
// after the older one ended.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "files_test_kit.h"
#include "overlay/x11_session.h"
#include "platform/desktop_files.h"
#include "session_bus.h"

using namespace replay_testing;
using overlay::testing::Child;
using overlay::testing::spawn;

namespace {

struct Answer {
    bool done = false;
    std::optional<std::string> file;
};

class ChooserTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        session = new overlay::testing::X11Session();
        if (!session->start(folder->path())) {
            why = session->why;
            return;
        }
        // GTK keeps the chooser's recent files and settings in the user's folders: the test's own.
        ::setenv("HOME", folder->path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder->path() / "data").c_str(), 1);
        ::setenv("GTK_USE_PORTAL", "0", 1);
        if (!start_session_bus(folder->path(), bus)) {
            why = "no session bus";
            return;
        }
        if (!gtk_init_check(nullptr, nullptr)) why = "GTK could not open the display";
    }
    static void TearDownTestSuite() {
        stop_session_bus(bus);
        delete session;
        if (!std::getenv("KEEP_CHOOSER_LOGS")) delete folder;
    }
    void SetUp() override {
        // Xvfb and openbox installed but not come up is a failure; anything else missing a skip.
        ASSERT_FALSE(session->installed && !session->why.empty()) << why;
        if (!why.empty()) GTEST_SKIP() << why;
    }
    static platform::FileChoice choice(const std::string& title, const std::string& start = {}) {
        return {title, start, {{"osu! replays (*.osr, *.osrec)", {"*.[oO][sS][rR]"}}, {"All files", {"*"}}}};
    }
    static void open(const std::string& title, Answer& a, const std::string& start = {}) {
        platform::choose_file(choice(title, start), [&a](std::optional<std::string> f) {
            a.done = true;
            a.file = std::move(f);
        });
    }
    // Runs the main loop while xdotool acts on the window named `title`.
    static void act(const std::string& title, std::vector<std::string> keys) {
        std::vector<std::string> argv = {"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                         "^" + title + "$", "windowactivate", "--sync",
                                         "windowfocus", "--sync", "sleep", "0.5"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        Child c = spawn("/usr/bin/xdotool", argv, (folder->path() / "xdotool.log").string());
        int status = 0;
        pump_until([&] { return ::waitpid(c.pid, &status, WNOHANG) == c.pid; });
    }
    static bool pump_until(const std::function<bool()>& done,
                           std::chrono::seconds limit = std::chrono::seconds(15)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    static inline TempFolder* folder = nullptr;
    static inline overlay::testing::X11Session* session = nullptr;
    static inline overlay::testing::Child bus;
    static inline std::string why;
};

TEST_F(ChooserTest, ATypedPathComesBack) {
    // The name is typed relative to a folder nothing else writes into. GTK's location field
    // completes every folder along a typed path, and its completion list loses the names it
    // made for a file that is removed while it shows that folder (a few bytes each time, which
    // the leak check reports): a full path through the temporary folder, where other tests
    // make and remove folders all the time, would fail this test whenever one ran beside it.
    const fs::path quiet = folder->path() / "replays";
    const fs::path replay = quiet / "a replay.OSR";
    write_file(replay, "x");
    Answer a;
    open("Open a replay", a, quiet.string());
    // Ctrl+L opens the chooser's location field.
    // xdotool's "type" takes every word after it as text: the Return goes separately.
    act("Open a replay", {"key", "ctrl+l"});
    act("Open a replay", {"type", "--delay", "20", replay.filename().string()});
    act("Open a replay", {"key", "Return"});
    ASSERT_TRUE(pump_until([&] { return a.done; }));
    EXPECT_EQ(a.file, replay.string());
}

TEST_F(ChooserTest, EscapeAndACloseFromTheProgramAnswerNothing) {
    Answer a;
    open("Cancel me", a);
    act("Cancel me", {"key", "Escape"});
    ASSERT_TRUE(pump_until([&] { return a.done; }));
    EXPECT_EQ(a.file, std::nullopt);
    Answer b;
    open("Close me", b);
    act("Close me", {});  // mapped and active
    platform::close_last_file_chooser();
    ASSERT_TRUE(pump_until([&] { return b.done; }));
    EXPECT_EQ(b.file, std::nullopt);
    platform::close_last_file_chooser();  // nothing open: nothing happens
}

TEST_F(ChooserTest, OfTwoOpenTheNewerStillClosesAfterTheOlderEnded) {
    Answer older, newer;
    open("Older", older);
    act("Older", {});
    open("Newer", newer);
    act("Newer", {});
    act("Older", {"key", "Escape"});
    ASSERT_TRUE(pump_until([&] { return older.done; }));
    EXPECT_FALSE(newer.done);
    platform::close_last_file_chooser();
    ASSERT_TRUE(pump_until([&] { return newer.done; }, std::chrono::seconds(5)));
    EXPECT_EQ(newer.file, std::nullopt);
}

// The clipboard holds the file as file managers and chat programs paste it.
TEST_F(ChooserTest, AFileOnTheClipboard) {
    const fs::path video = folder->path() / "it's \xE2\x80\x99" "clip\" #1.mp4";
    write_file(video, "v");
    ASSERT_EQ(platform::set_clipboard_file(video.string()), std::nullopt);
    const auto uri = platform::file_uri(video.string());
    ASSERT_TRUE(uri);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    auto contents = [&](const char* target) {
        GtkSelectionData* data =
            gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(target, FALSE));
        if (!data) return std::string("<none>");
        gint length = 0;
        const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
        std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        gtk_selection_data_free(data);
        return out;
    };
    EXPECT_EQ(contents("x-special/gnome-copied-files"), "copy\n" + *uri);
    EXPECT_EQ(contents("text/uri-list"), *uri + "\r\n");
}

}  // namespace
