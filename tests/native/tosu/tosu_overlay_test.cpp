// In-game overlay status and switching with injected processes, clock and start times.
#include "tosu/tosu_overlay.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "tosu/counter_folder.h"

namespace fs = std::filesystem;
using nlohmann::json;
using tosu_test::read_all;
using tosu_test::TempFolder;

namespace {

platform::ProcessInfo named(std::uint32_t pid, std::string name) {
    platform::ProcessInfo p;
    p.pid = pid;
    p.names = {std::move(name)};
    return p;
}

// Pairs of rows lie on either side of each limit. Settings changed 20 s after the start ask for no
// restart, 30 s do; 10 s of running without the overlay program is still fine, 26 s is not. The
// last row repeats the 26 s with the program present, which shows that its absence alone made the
// difference. The exact limits between these values are left open.
TEST(TosuOverlay, NeedsRestart) {
    struct C {
        std::optional<std::uint64_t> mtime, start;
        bool enabled, engine;
        std::uint64_t now;
        bool want;
    };
    const std::vector<C> cases = {
        {1000, std::nullopt, true, false, 5000, false},  // not running
        {1030, 1000, false, true, 1031, true},           // settings changed 30 s after the start
        {1020, 1000, false, true, 1031, false},
        {900, 1000, true, false, 1010, false},  // 10 s, overlay program not yet there
        {900, 1000, true, false, 1026, true},   // 26 s without it
        {900, 1000, true, true, 1026, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tosu::needs_restart(c.mtime, c.start, c.enabled, c.engine, c.now), c.want)
            << c.now;
}

// Each row gives the sources a size can come from and the size that must win. `kept` is the text
// of game_size.json before the call and `kept_after` the text expected afterwards, where no value
// means that the file must not exist.
TEST(TosuOverlay, GameSizeOrder) {
    struct C {
        const char* name;
        tosu::GameSize measured;
        std::optional<tosu::StableWindow> stable;
        std::optional<std::string> kept;
        std::uint32_t w, h;
        std::optional<std::string> kept_after;
    };
    // Together the rows fix this order: a fullscreen stable window, the measured size, the kept
    // file, a stable window that is not fullscreen, then 1920 x 1080. Only a measured size that is
    // used gets written to the file. Sizes that are too small are passed over: a kept width of 150
    // gives way to 1024 x 768 and leaves the file as it was, and a measured 100 x 100 ends at the
    // default.
    const std::vector<C> cases = {
        {"measured",
         {2560, 1440},
         tosu::StableWindow{false, tosu::GameSize{800, 600}},
         std::nullopt,
         2560,
         1440,
         std::string(R"({"w":2560,"h":1440})")},
        {"fullscreen wins",
         {2560, 1440},
         tosu::StableWindow{true, tosu::GameSize{1280, 720}},
         std::nullopt,
         1280,
         720,
         std::nullopt},
        {"kept",
         {0, 0},
         std::nullopt,
         std::string(R"({"w":2560,"h":1440})"),
         2560,
         1440,
         std::string(R"({"w":2560,"h":1440})")},
        {"kept too small",
         {0, 0},
         tosu::StableWindow{false, tosu::GameSize{1024, 768}},
         std::string(R"({"w":150,"h":1440})"),
         1024,
         768,
         std::string(R"({"w":150,"h":1440})")},
        {"nothing", {100, 100}, std::nullopt, std::nullopt, 1920, 1080, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps a game_size.json written by one row from being read as
        // the kept size of the next.
        TempFolder d;
        if (c.kept) d.write("game_size.json", *c.kept);
        tosu::OverlayInputs in;
        in.measured = c.measured;
        in.stable = c.stable;
        in.data_dir = d.path();
        const auto s = tosu::game_size(in);
        EXPECT_EQ(s.w, c.w) << c.name;
        EXPECT_EQ(s.h, c.h) << c.name;
        if (c.kept_after) {
            EXPECT_EQ(read_all(d.path() / "game_size.json"), *c.kept_after) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(d.path() / "game_size.json")) << c.name;
        }
    }
}

TEST(TosuOverlay, ActiveProfileEntry) {
    const json entry = {{"folderName", "mireloquin"}, {"width", 300}, {"height", 300}, {"x", 1}};
    struct C {
        std::string text;
        bool placed;
    };
    // The first row needs the lookup to reach the second profile, which ingame_profile names. In
    // the second row that name matches no profile, yet the entry in p1 must still be found. The
    // others must give no value: a different folderName, no profiles, and text that does not
    // parse, which must not throw either.
    const std::vector<C> cases = {
        {json{
             {"ingame_profile", "p2"},
             {"profiles",
              {{{"id", "p1"}, {"overlays", json::array()}}, {{"id", "p2"}, {"overlays", {entry}}}}}}
             .dump(),
         true},
        {json{{"ingame_profile", "none"}, {"profiles", {{{"id", "p1"}, {"overlays", {entry}}}}}}
             .dump(),
         true},
        {json{{"profiles", {{{"id", "x"}, {"overlays", {{{"folderName", "other"}}}}}}}}.dump(),
         false},
        {json{{"profiles", json::array()}}.dump(), false},
        {"{not json", false},
    };
    for (const auto& c : cases) {
        const auto got = tosu::ingame_profile_has_counter(c.text);
        EXPECT_EQ(got.has_value(), c.placed) << c.text;
        // The entry has to come back whole, with its position and size, not just as a sign that it
        // exists.
        if (got) {
            EXPECT_EQ(*got, entry);
        }
    }
}

TEST(TosuOverlay, StatusAndInstall) {
    TempFolder t;
    // Without folders the answer is this one key and nothing else, so a reader must not count on
    // the other keys when tosu is false.
    EXPECT_EQ(tosu::tosu_overlay_status({}), (json{{"tosu", false}}));
    EXPECT_EQ(tosu::tosu_overlay_install(
                  std::nullopt, "k", 1, [] {}, [] { return true; })
                  .error(),
              "tosu not found \u2014 set its location first");
    EXPECT_EQ(tosu::tosu_overlay_remove(std::nullopt).error(), "tosu not found");

    const auto exe = t.write("tosu/tosu", "");
    // Both lines differ from what the install wants, so that one call shows each being rewritten:
    // TRUE in the wrong case and a poll rate of 40.
    t.write("tosu/tosu.env", "ENABLE_INGAME_OVERLAY=TRUE\nPOLL_RATE=40\n");
    auto folders = tosu::tosu_folders(exe);
    int enabled = 0;
    // The first callback is counted to show that it runs exactly once. The second answers whether
    // tosu is running; true, together with a changed file, is what makes the result ask for a
    // restart.
    auto r = tosu::tosu_overlay_install(
        folders, "ab", 7, [&] { ++enabled; }, [] { return true; });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value(), (json{{"restart", true}}));
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(read_all(t.path() / "tosu/tosu.env"), "ENABLE_INGAME_OVERLAY=true\nPOLL_RATE=150\n");
    // The backup must hold the bytes from before the change, upper-case TRUE included.
    EXPECT_EQ(read_all(t.path() / "tosu/tosu.env.bak-before-overlay"),
              "ENABLE_INGAME_OVERLAY=TRUE\nPOLL_RATE=40\n");
    // The first backup has to go, or the check after the second install could not tell an old file
    // from a new one.
    fs::remove(t.path() / "tosu/tosu.env.bak-before-overlay");
    // Nothing left to change: no write, no backup, no restart even while tosu runs.
    folders = tosu::tosu_folders(exe);
    r = tosu::tosu_overlay_install(
        folders, "ab", 8, [] {}, [] { return true; });
    EXPECT_EQ(r.value(), (json{{"restart", false}}));
    EXPECT_FALSE(fs::exists(t.path() / "tosu/tosu.env.bak-before-overlay"));

    tosu::OverlayInputs in;
    in.folders = folders;
    in.key = "ab";
    in.processes = {named(10, "tosu"), named(11, "tosu-ingame-overlay")};
    // Each process gets the same start time, 10,500 ms before now_ms below.
    in.start_time_of = [](std::uint32_t) {
        return std::optional<std::uint64_t>(4'000'000'000'000);
    };
    in.now_ms = 4'000'000'010'500;
    // The counter was seen 2,500 ms before now_ms, and the status gives whole seconds rounded
    // down, hence the 2 expected below.
    in.counter_seen_ms = 4'000'000'008'000;
    const auto s = tosu::tosu_overlay_status(in);
    EXPECT_EQ(s["running"], true);
    EXPECT_EQ(s["engine"], true);
    EXPECT_EQ(s["enabled"], true);
    EXPECT_EQ(s["installed"], true);
    EXPECT_EQ(s["foreign"], false);
    // tosu.env names no key combination here, so this is the default one.
    EXPECT_EQ(s["keybind"], "Control + Shift + Space");
    EXPECT_EQ(s["counter_seen_s"], 2);
    EXPECT_EQ(s["placed"], false);
    // No size was measured or kept in these inputs, so the width falls back to 1920.
    EXPECT_EQ(s["w"], 1920);
    EXPECT_EQ(tosu::tosu_overlay_remove(folders).value(), true);

    // A missing tosu.env is created with the overlay line and no backup.
    const auto exe2 = t.write("fresh/tosu", "");
    r = tosu::tosu_overlay_install(
        tosu::tosu_folders(exe2), "", 1, [] {}, [] { return false; });
    ASSERT_TRUE(r);
    // POLL_RATE is not added to a file that lacks it, and an empty key does not stop the install.
    EXPECT_EQ(read_all(t.path() / "fresh/tosu.env"), "ENABLE_INGAME_OVERLAY=true\n");
    EXPECT_FALSE(fs::exists(t.path() / "fresh/tosu.env.bak-before-overlay"));
}

}  // namespace
