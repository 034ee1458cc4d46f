// osu!stable's settings file: choosing the newest file in a folder, and every read over its
// text; osu!lazer's game.ini Skin line and input.json handlers.
#include "osu/installations/settings_files.h"

#include "fakes/native/osu_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace osu;

using TempDir = fakes::TempFolder;

// A file with that text whose modification time is `seconds` after 1970.
void write_at(const TempDir& dir, const std::string& name, const std::string& text, long seconds) {
    fakes::write_file(dir / name, text);
    // The time goes on after the write, because writing the file would itself move it to now.
    // Widening to 64 bits before multiplying keeps the nanosecond product from overflowing where
    // long has 32 bits: 100 seconds become 100'000'000'000.
    fakes::set_mtime_ns(dir / name, std::int64_t{seconds} * 1'000'000'000);
}

TEST(StableUserCfg, TakesTheNewestMatchingFile) {
    struct File {
        std::string name;
        std::string text;
        long time;
    };
    struct Case {
        std::string what;
        std::vector<File> files;
        std::optional<std::string> expected;
    };
    // The two files at 300 lose to the one at 100 because a name must match exactly before its
    // time is looked at. "osu!." has the prefix but no suffix, and "osu.cfg" lacks the exclamation
    // mark. In the last case the single byte E9 is not valid UTF-8, so it comes back as the three
    // bytes of U+FFFD while the text around it survives.
    const Case cases[] = {
        {"only osu!.cfg", {{"osu!.cfg", "a = 1", 100}}, "a = 1"},
        {"newest user file wins",
         {{"osu!.alice.cfg", "old", 100}, {"osu!.bob.cfg", "new", 200}, {"osu!.cfg", "mid", 150}},
         "new"},
        {"letter case of prefix and suffix matters",
         {{"OSU!.alice.cfg", "x", 300}, {"osu!.alice.CFG", "y", 300}, {"osu!.a.cfg", "z", 100}},
         "z"},
        {"other names do not count", {{"osu!.", "x", 100}, {"osu.cfg", "y", 100}}, std::nullopt},
        {"empty folder", {}, std::nullopt},
        {"not UTF-8: read with replacements",
         {{"osu!.old.cfg", "old", 100},
          {"osu!.new.cfg", "Skin = Caf\xE9\nBeatmapDirectory = D", 200}},
         "Skin = Caf\xEF\xBF\xBD\nBeatmapDirectory = D"},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, so files from an earlier case cannot win by being newer.
        TempDir dir;
        for (const auto& f : c.files) write_at(dir, f.name, f.text, f.time);
        EXPECT_EQ(stable_user_cfg(dir.path()), c.expected) << c.what;
    }
}

TEST(StableUserCfg, EqualTimesKeepTheFirstListedAndFoldersGiveNone) {
    TempDir dir;
    write_at(dir, "osu!.a.cfg", "a", 100);
    write_at(dir, "osu!.b.cfg", "b", 100);
    // Which one the listing gives first is the file system's business; it must be that one.
    std::string first;
    // The order of a directory listing is unspecified, so the expected text is taken from a
    // listing of the same unchanged folder instead of being fixed to "a" or "b".
    for (const auto& e : fs::directory_iterator(dir.path())) {
        first = e.path().filename() == "osu!.a.cfg" ? "a" : "b";
        break;
    }
    EXPECT_EQ(stable_user_cfg(dir.path()), first);

    // At 500 seconds the folder is newer than both files at 100 and its name matches, so it is the
    // one chosen. The answer is then nothing: there is no falling back to the older files, which
    // could still be read.
    fs::create_directory(dir.path() / "osu!.folder.cfg");
    fakes::set_mtime_ns(dir / "osu!.folder.cfg", 500'000'000'000);
    EXPECT_EQ(stable_user_cfg(dir.path()), std::nullopt);
    EXPECT_EQ(stable_user_cfg(dir.path() / "missing"), std::nullopt);
}

TEST(CfgGet, FollowsTheLineRules) {
    struct Case {
        std::string text;
        std::string key;
        std::optional<std::string> expected;
    };
    // The key ends at the first equals sign, so "a=1=2" gives "1=2". A hash does not start a
    // comment, it merely makes the key "# a", and a bare "a" without an equals sign is no entry.
    // The byte-order mark is a literal of its own because the "a" after it would otherwise be read
    // as another hex digit of the escape.
    const Case cases[] = {
        {"a = 1\r\nb = 2\r\n", "b", "2"},
        {"a=1=2", "a", "1=2"},
        {"a = \na = 5", "a", ""},  // the first line decides, even empty
        {"A = 1", "a", std::nullopt},
        {"\xEF\xBB\xBF"
         "a = 1",
         "a", std::nullopt},                          // a byte-order mark stays in the key
        {"\xC2\xA0 a \xE3\x80\x80= x \r", "a", "x"},  // no-break and ideographic spaces trimmed
        {"[section]\n# a = 9\na", "a", std::nullopt},
        {"x = 1\ra = 2", "a", std::nullopt},  // a lone carriage return ends no line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cfg_get(c.text, c.key), c.expected) << c.text;
    }
}

TEST(StableWindowCfg, ReadsSizesAndTheFullscreenSwitch) {
    struct Case {
        std::string text;
        // Empty when either side is missing or refused; one good side is not enough.
        std::optional<WindowSize> size;
        bool fullscreen;
    };
    // Refused numbers include 199, which is too small, and 4294967296, which is one past the
    // 32-bit range and would wrap to 0. With fullscreen on, each side falls back by itself:
    // WidthFullscreen 2560 and Height 600 give 2560 by 600. Windowed mode never borrows a
    // fullscreen side. The last case pins how a repeated switch is read: the size follows the
    // first line, 0, and stays 800 by 600, while the switch itself reports true.
    const Case cases[] = {
        {"Width = 1920\nHeight = 1080", WindowSize{1920, 1080}, false},
        {"Width = 199\nHeight = 1080", std::nullopt, false},
        {"Width = +1920\nHeight = 1080", WindowSize{1920, 1080}, false},
        {"Width = 1920px\nHeight = 1080", std::nullopt, false},
        {"Width = -1920\nHeight = 1080", std::nullopt, false},
        {"Width = 4294967296\nHeight = 1080", std::nullopt, false},
        {"Fullscreen = 1\nWidthFullscreen = 2560\nHeightFullscreen = 1440\nWidth = 800\nHeight = "
         "600",
         WindowSize{2560, 1440}, true},
        {"Fullscreen =  1 \nWidth = 800\nHeight = 600", WindowSize{800, 600}, true},
        {"Fullscreen = 1\nWidthFullscreen = 2560\nHeight = 600", WindowSize{2560, 600}, true},
        {"Fullscreen = 01\nWidth = 800\nHeight = 600", WindowSize{800, 600}, false},
        {"Fullscreen = true\nWidth = 800\nHeight = 600", WindowSize{800, 600}, false},
        {"Width = 800\nHeightFullscreen = 600", std::nullopt, false},
        {"Fullscreen = 0\nFullscreen = 1\nWidth = 800\nHeight = 600\nWidthFullscreen = 1000\n"
         "HeightFullscreen = 1000",
         WindowSize{800, 600}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stable_window_cfg(c.text), c.size) << c.text;
        EXPECT_EQ(stable_cfg_fullscreen(c.text), c.fullscreen) << c.text;
    }
}

TEST(StableWindowSettings, ReadsTheFoldersNewestUserSettings) {
    TempDir dir;
    EXPECT_FALSE(stable_window_settings(dir.path()).has_value()) << "no user settings";
    write_at(dir, "osu!.Old.cfg", "Width = 800\nHeight = 600\n", 100);
    // Both files match, so the time of 200 against 100 is what selects this one over the 800 by
    // 600 file.
    write_at(dir, "osu!.Lumen.cfg",
             "Fullscreen = 1\nWidthFullscreen = 2560\nHeightFullscreen = 1440\nWidth = 1280\n"
             "Height = 720\n",
             200);
    const auto got = stable_window_settings(dir.path());
    // The assertion ends the test here when there is no value, so the lines below never
    // dereference an empty optional.
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->fullscreen);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(got->size, (WindowSize{2560, 1440}));
    // The same file is rewritten between two calls, so the second call has to read the folder
    // again to see the windowed size.
    write_at(dir, "osu!.Lumen.cfg", "Fullscreen = 0\nWidth = 1280\nHeight = 720\n", 300);
    const auto windowed = stable_window_settings(dir.path());
    ASSERT_TRUE(windowed.has_value());
    EXPECT_FALSE(windowed->fullscreen);
    EXPECT_EQ(windowed->size, (WindowSize{1280, 720}));
}

TEST(StableSongsDir, JoinsByThePathStyle) {
    struct Case {
        std::string text;
        std::string dir;
        // The style is an argument rather than the host's own, so Windows joins can be checked on
        // any system.
        PathStyle style;
        std::string expected;
    };
    // An empty first BeatmapDirectory line still decides, which gives the default Songs folder and
    // not D:\Maps. A path starting with one backslash keeps only the root of the osu! folder: "C:"
    // for a drive, "\\nas\share" for a network share. "D:Songs" names its own drive and is
    // returned as it stands. A separator already at the end of the folder is not doubled.
    const Case cases[] = {
        {"", "C:\\osu!", PathStyle::windows, "C:\\osu!\\Songs"},
        {"BeatmapDirectory = \nBeatmapDirectory = D:\\Maps", "C:\\osu!", PathStyle::windows,
         "C:\\osu!\\Songs"},
        {"BeatmapDirectory = D:\\Maps\nBeatmapDirectory = E:\\x", "C:\\osu!", PathStyle::windows,
         "D:\\Maps"},
        {"BeatmapDirectory = Maps\\Mine", "C:\\osu!\\", PathStyle::windows, "C:\\osu!\\Maps\\Mine"},
        {"BeatmapDirectory = \\Games\\Songs", "C:\\osu!", PathStyle::windows, "C:\\Games\\Songs"},
        {"BeatmapDirectory = D:Songs", "C:\\osu!", PathStyle::windows, "D:Songs"},
        {"BeatmapDirectory = \\\\nas\\share\\Songs", "C:\\osu!", PathStyle::windows,
         "\\\\nas\\share\\Songs"},
        {"BeatmapDirectory = \\Songs", "\\\\nas\\share\\osu!", PathStyle::windows,
         "\\\\nas\\share\\Songs"},
        {"", "/home/p/osu!", PathStyle::posix, "/home/p/osu!/Songs"},
        {"BeatmapDirectory = /mnt/maps", "/home/p/osu!", PathStyle::posix, "/mnt/maps"},
        {"BeatmapDirectory = maps/a", "/home/p/osu!/", PathStyle::posix, "/home/p/osu!/maps/a"},
        // A Windows path from a compatibility layer is not translated here.
        {"BeatmapDirectory = D:\\Maps", "/home/p/osu!", PathStyle::posix, "/home/p/osu!/D:\\Maps"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stable_songs_dir(c.text, c.dir, c.style), c.expected) << c.text << " | " << c.dir;
    }
    // Without a style argument the call takes and returns file system paths, joined by the host's
    // rules.
    EXPECT_EQ(stable_songs_dir("", fs::path("/opt/osu")), fs::path("/opt/osu/Songs"));
}

}  // namespace
