/*
 * Tests the overlay layout from text to disk. One group feeds JSON text to the strict reader and
 * compares the writers' output byte for byte; another checks the arithmetic that turns a window
 * position into a fraction and an anchor. The TempDir tests then load and save real files,
 * covering defaults, refused files kept aside, and three threads saving at once. The process-wide
 * CFG_WAS_SAVED flag is cleared before each TempDir test, and the one test that swaps the save
 * hook in shell::neighbours() puts the old one back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <thread>
#include <unistd.h>

#include "native/shell/fake_host.h"
#include "overlay/layout.h"
#include "overlay/layout_commands.h"
#include "shell/handlers.h"
#include "shell/helpers.h"
#include "shell/neighbours.h"
#include "shell/shared_state.h"

namespace overlay {
namespace {

// Binary mode keeps the bytes as stored, which the byte-for-byte comparisons need. A file that
// cannot be opened reads as an empty string, so it shows up as a failed comparison and not as an
// exception.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content and creates no folders, so the parent must already exist. The stream
// closes on return, so a load that follows sees all the bytes.
void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The process id and test name in the folder name keep test processes running side by side apart.
// SetUp removes leftovers but does not create the folder: tests get it from overlay_cfg_path, or
// create it themselves.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("overlay-layout-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        // The flag belongs to the process, so a successful load in an earlier test would otherwise
        // still show here.
        shell::CFG_WAS_SAVED = false;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

struct ReadCase {
    const char* name;
    std::string text;
    bool accepted;
};

TEST(LayoutReading, AcceptsAndRefusesAsAWhole) {
    // The array form lists enabled, fx, fy, mon, ax, ay in that order; the first three are
    // required and a seventh value is refused. Null is accepted for mon but not for the numbers
    // tried here. One bad entry refuses the whole text, even beside a good one.
    const std::vector<ReadCase> cases = {
        {"empty object", "{}", true},
        {"object entry", R"({"live":{"enabled":true,"fx":0.5,"fy":0.5}})", true},
        {"whitespace after", "{} \t\r\n", true},
        {"integers for numbers", R"({"live":{"enabled":true,"fx":1,"fy":0}})", true},
        {"extra key skipped", R"({"live":{"enabled":true,"fx":1,"fy":0,"note":[1,{"x":2}]}})", true},
        {"null mon", R"({"live":{"enabled":true,"fx":1,"fy":0,"mon":null}})", true},
        {"array of three", R"({"live":[true,0.1,0.2]})", true},
        {"array of six", R"({"live":[true,0.1,0.2,"DP-1",0.5,1]})", true},
        {"array of two", R"({"live":[true,0.1]})", false},
        {"array of seven", R"({"live":[true,0.1,0.2,null,0,0,0]})", false},
        {"missing fy", R"({"live":{"enabled":true,"fx":0.5}})", false},
        {"one bad entry of two", R"({"run":{"enabled":true,"fx":0,"fy":0},"live":{"enabled":true,"fx":0.5}})", false},
        {"string fx", R"({"live":{"enabled":true,"fx":"0.5","fy":0}})", false},
        {"number enabled", R"({"live":{"enabled":1,"fx":0.5,"fy":0}})", false},
        {"number mon", R"({"live":{"enabled":true,"fx":0.5,"fy":0,"mon":3}})", false},
        {"null ax", R"({"live":{"enabled":true,"fx":0.5,"fy":0,"ax":null}})", false},
        {"null fx in array", R"({"live":[true,null,0]})", false},
        {"key given twice", R"({"live":{"enabled":true,"fx":0.5,"fx":0.6,"fy":0}})", false},
        // The later entry of a label wins only over one that could be read.
        {"refused entry of a label given again",
         R"({"live":{"enabled":true,"fx":0.5},"live":{"enabled":true,"fx":0.5,"fy":0.5}})", false},
        {"byte order mark", "\xEF\xBB\xBF{}", false},
        {"number beyond a double", R"({"live":{"enabled":true,"fx":1e400,"fy":0}})", false},
        {"unknown key given twice", R"({"live":{"enabled":true,"fx":0.5,"fy":0,"a":1,"a":2}})", false},
        {"keys match with case", R"({"live":{"Enabled":true,"fx":0.5,"fy":0}})", false},
        {"entry as text", R"({"live":"on"})", false},
        {"entry as null", R"({"live":null})", false},
        {"not an object", R"([])", false},
        {"text after the brace", "{} x", false},
        {"second document", "{}{}", false},
        {"invalid UTF-8 in a name", "{\"live\":{\"enabled\":true,\"fx\":0,\"fy\":0,\"mon\":\"\xff\"}}", false},
        {"overlong UTF-8", "{\"\xc0\xaf\":{\"enabled\":true,\"fx\":0,\"fy\":0}}", false},
        {"empty text", "", false},
        {"cut short", R"({"live":{"enabled":true,"fx":0.5,)", false},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto map = read_layout_text(c.text, why);
        EXPECT_EQ(map.has_value(), c.accepted) << c.name << ": " << why;
        if (!c.accepted) {
            // A refusal must come with a reason, whichever check it failed.
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

// The wording is compared exactly, so a change to the reader's messages has to be made here too.
// The dot in a.b shows that a label is reported whole.
TEST(LayoutReading, RefusalNamesTheEntryAndTheField) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"a.b":{"enabled":true,"fx":1,"fx":1,"fy":0}})", "duplicate field `fx` in entry a.b"},
        {R"({"run":{"enabled":true,"fy":0}})", "run: missing field `fx`"},
    };
    for (const auto& [text, want] : cases) {
        std::string why;
        EXPECT_FALSE(read_layout_text(text, why));
        EXPECT_EQ(why, want) << text;
    }
}

// The reader does not clamp: 1.4 and -0.2 lie outside 0 to 1 and come back unchanged. Fields left
// out become no monitor and 0 for ax and ay, so nothing of the first run entry (HDMI-1, ax 1, ay
// 0.5) may show through the second.
TEST(LayoutReading, ValuesAsTheyStand) {
    std::string why;
    const auto map = read_layout_text(
        R"({"live":[true,1.4,-0.2],"run":{"enabled":false,"fx":0.5,"fy":0.25,"mon":"HDMI-1","ax":1,"ay":0.5},)"
        R"("run":{"enabled":true,"fx":0.1,"fy":0.2}})",
        why);
    ASSERT_TRUE(map) << why;
    EXPECT_EQ(map->at("live"), (WidgetCfg{true, 1.4, -0.2, std::nullopt, 0, 0}));
    // A label given twice: the later entry wins whole.
    EXPECT_EQ(map->at("run"), (WidgetCfg{true, 0.1, 0.2, std::nullopt, 0, 0}));
}

// The text must read back as the same double, which is why 0.1 + 0.2 needs 17 digits. Whole
// numbers gain ".0", while the exponent form 1e+21 stays without a point. JSON has no NaN, so it
// is written as 0.0.
TEST(LayoutWriting, NumbersInShortestFormWithAPoint) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.0"},   {1.0, "1.0"},       {0.8176, "0.8176"}, {-0.2, "-0.2"},
        {1e21, "1e+21"}, {0.1 + 0.2, "0.30000000000000004"}, {123.0, "123.0"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(number_text(value), text);
}

TEST(LayoutWriting, GoldenFileComesBackByteForByte) {
    // Default labels in table order, the rest bytewise; every key on its own line; no final newline.
    const std::string golden =
        "{\n"
        "  \"live\": {\n"
        "    \"enabled\": true,\n"
        "    \"fx\": 1.0,\n"
        "    \"fy\": 0.175,\n"
        "    \"mon\": \"HDMI-1\",\n"
        "    \"ax\": 0.5,\n"
        "    \"ay\": 0.0\n"
        "  },\n"
        "  \"run\": {\n"
        "    \"enabled\": false,\n"
        "    \"fx\": 0.7809,\n"
        "    \"fy\": 0.0083,\n"
        "    \"mon\": null,\n"
        "    \"ax\": 0.0,\n"
        "    \"ay\": 1.0\n"
        "  },\n"
        "  \"Zed\": {\n"
        "    \"enabled\": true,\n"
        "    \"fx\": 0.30000000000000004,\n"
        "    \"fy\": 1e-07,\n"
        "    \"mon\": \"caf\xc3\xa9 \\\"2\\\"\",\n"
        "    \"ax\": 0.0,\n"
        "    \"ay\": 0.0\n"
        "  },\n"
        "  \"foo\": {\n"
        "    \"enabled\": false,\n"
        "    \"fx\": 0.0,\n"
        "    \"fy\": 0.0,\n"
        "    \"mon\": null,\n"
        "    \"ax\": 0.0,\n"
        "    \"ay\": 0.0\n"
        "  }\n"
        "}";
    std::string why;
    // The text passes through the map and back, so key order, number form, escaping and the raw
    // UTF-8 name must all survive. Zed comes before foo because capitals sort below small letters
    // bytewise.
    const auto map = read_layout_text(golden, why);
    ASSERT_TRUE(map) << why;
    EXPECT_EQ(write_layout_text(*map), golden);
    EXPECT_EQ(write_layout_text({}), "{}");
}

TEST(LayoutWriting, CompactFormReadsBackTheSame) {
    auto map = default_widget_cfgs();
    map["live"].mon = "DP-2";
    std::string why;
    const auto back = read_layout_text(write_layout_compact(map), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, map);
    // This holds only while no label or monitor name in the map contains a space; DP-2 was chosen
    // to fit.
    EXPECT_EQ(write_layout_compact(map).find(' '), std::string::npos);
}

// The widget's centre picks the anchor: 0 in the first third, 0.5 in the middle one with both
// borders included, 1 in the last. The fraction then places that anchor point in the area. With
// length 1000, window 300 and size 100 the centre is 350 / 1000 = 0.35, so the anchor is 0.5 and
// the fraction (300 + 0.5 * 100) / 1000 = 0.35. At window 900 the anchor is 1 and the fraction
// (900 + 100) / 1000 = 1.
TEST(AnchorRule, ThirdsAndClamps) {
    struct Case {
        int start, length, window, size;
        double fraction, anchor;
    };
    const std::vector<Case> cases = {
        {0, 1000, 300, 100, 0.35, 0.5},  // centre 0.35
        {0, 1000, 0, 100, 0.0, 0.0},
        {0, 1000, 900, 100, 1.0, 1.0},   // centre 0.95
        {0, 0, 0, 0, 0.0, 0.0},          // a length below 2 counts as 1
        {0, 3, 0, 2, 1.0 / 3.0, 0.5},    // centre exactly one third
        {0, 3, 1, 2, 2.0 / 3.0, 0.5},    // centre exactly two thirds
        {100, 1000, 50, 100, 0.0, 0.0},  // left of the area: clamped to 0
        {-1920, 1920, -100, 100, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        const auto [fraction, anchor] = widget_anchor_fraction(c.start, c.length, c.window, c.size);
        EXPECT_DOUBLE_EQ(anchor, c.anchor) << c.start << "," << c.length << "," << c.window << "," << c.size;
        EXPECT_DOUBLE_EQ(fraction, c.fraction) << c.start << "," << c.length << "," << c.window << "," << c.size;
    }
}

TEST_F(TempDir, MissingFileGivesDefaultsAndNoSavedFlag) {
    // overlay_cfg_path creates the missing folders itself, and the other tests count on that when
    // they write straight into dir.
    const auto path = overlay_cfg_path(dir / "nested" / "app");
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "nested" / "app"));
    EXPECT_EQ(load_overlay_cfg(path), default_widget_cfgs());
    EXPECT_FALSE(shell::CFG_WAS_SAVED.load());
    EXPECT_FALSE(overlay_cfg_path(std::nullopt));
}

TEST_F(TempDir, EntriesLaidOverTheDefaults) {
    const auto path = overlay_cfg_path(dir);
    write_file(*path, R"({"live":{"enabled":true,"fx":0.5,"fy":0.5},"foo":[false,0,0]})");
    const auto map = load_overlay_cfg(path);
    EXPECT_TRUE(shell::CFG_WAS_SAVED.load());
    // The 28 default entries plus foo, which is not one of them. A new default label changes this
    // number.
    EXPECT_EQ(map.size(), 29u);
    EXPECT_EQ(map.at("live"), (WidgetCfg{true, 0.5, 0.5, std::nullopt, 0, 0}));
    EXPECT_EQ(map.at("run"), default_widget_cfgs().at("run"));
    EXPECT_TRUE(map.count("foo"));
}

TEST_F(TempDir, SaveReplacesAtomicallyAndRoundTrips) {
    const auto path = overlay_cfg_path(dir);
    auto map = default_widget_cfgs();
    map["keys"].mon = "HDMI-1";
    // A label outside the defaults must survive saving and loading as well.
    map["extra"] = WidgetCfg{true, 1, 1, std::nullopt, 1, 1};
    ASSERT_TRUE(save_overlay_cfg(path, map));
    const std::string first = read_file(*path);
    EXPECT_EQ(load_overlay_cfg(path), map);
    // Saving what was just loaded must not change a byte, so loading and saving again cannot make
    // the file drift.
    ASSERT_TRUE(save_overlay_cfg(path, load_overlay_cfg(path)));
    EXPECT_EQ(read_file(*path), first);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "overlay.json");  // no temporary file left behind
    EXPECT_NE(first.back(), '\n');
}

TEST_F(TempDir, RefusedFileIsKeptAsideOnceBeforeTheFirstSave) {
    const auto path = overlay_cfg_path(dir);
    const std::string bad = R"({"live":{"enabled":true,"fx":0.5}})";
    write_file(*path, bad);
    EXPECT_EQ(load_overlay_cfg(path), default_widget_cfgs());
    // A refused file leaves the flag as a missing one does: the defaults are in use, not a saved
    // layout.
    EXPECT_FALSE(shell::CFG_WAS_SAVED.load());
    EXPECT_EQ(read_file(*path), bad);  // untouched until a save
    // The refused bytes go to overlay.json.bad before the good layout takes their place.
    ASSERT_TRUE(save_overlay_cfg(path, default_widget_cfgs()));
    EXPECT_EQ(read_file(path->string() + ".bad"), bad);
    // The next save does not copy the good file over the kept one.
    auto changed = default_widget_cfgs();
    changed["live"].enabled = true;
    ASSERT_TRUE(save_overlay_cfg(path, changed));
    EXPECT_EQ(read_file(path->string() + ".bad"), bad);
}

TEST_F(TempDir, RefusedFileStaysWhenItsCopyCannotBeMade) {
    const auto path = overlay_cfg_path(dir);
    const std::string bad = R"({"live":{"enabled":true,"fx":0.5}})";
    write_file(*path, bad);
    EXPECT_EQ(load_overlay_cfg(path), default_widget_cfgs());
    // A folder in the way of the copy: the copy fails, so the only copy must stay.
    std::filesystem::create_directories(path->string() + ".bad" + "/x");
    std::string why;
    EXPECT_FALSE(save_overlay_cfg(path, default_widget_cfgs(), &why));
    EXPECT_EQ(read_file(*path), bad);
    // The message has to say that the old file is still there, name the copy that failed and carry
    // the system's error number.
    EXPECT_NE(why.find("was not replaced"), std::string::npos) << why;
    EXPECT_NE(why.find("overlay.json.bad"), std::string::npos) << why;
    EXPECT_NE(why.find("(os error "), std::string::npos) << why;
    // Once the way is clear the next save keeps the copy, then replaces the file.
    std::filesystem::remove_all(path->string() + ".bad");
    // The refusal outlives the failed save: this attempt still makes the copy first, with no new
    // load in between.
    ASSERT_TRUE(save_overlay_cfg(path, default_widget_cfgs()));
    EXPECT_EQ(read_file(path->string() + ".bad"), bad);
    EXPECT_EQ(load_overlay_cfg(path), default_widget_cfgs());
}

// Every entry of the layout at one spot: a file holding two writers' spots is torn.
WidgetMap layout_at(double spot) {
    WidgetMap map = default_widget_cfgs();
    for (auto& [label, cfg] : map) cfg.fx = cfg.fy = spot;
    return map;
}

// Three writers share one map and one file. The commands use spots 0.000 to 0.099 and the loop
// 0.500 to 0.599, so a mix of the two is recognisable by its values. At the end the file must be
// readable, equal to the map in memory and at one spot throughout.
TEST_F(TempDir, TrayLoopAndCommandsSavingAtOnceLeaveOneWholeLayout) {
    const auto path = overlay_cfg_path(dir);
    shell::SharedState sh;
    sh.widget_cfg->map = default_widget_cfgs();
    // The result of the save is dropped, so a failed one shows only in the comparison with the
    // file at the end.
    const Saver save = [&path](const shell::WidgetMap& map) -> std::optional<std::string> {
        save_overlay_cfg(path, map);
        return std::nullopt;
    };
    // The hook is shared by the whole process and its replacement refers to the local path, so
    // leaving it in place would give later tests a dangling reference.
    const auto before = shell::neighbours().save_overlay_cfg;
    shell::neighbours().save_overlay_cfg = [&path](shell::Host&, const shell::WidgetMap& map) {
        save_overlay_cfg(path, map);
    };
    shell::testing::FakeHost host;
    // The tray gets the same widget_cfg object as the other two writers, and so the same map and
    // lock.
    shell::MenuHandler tray(host, {}, sh.widget_cfg);
    // The tray's saves run on the pool some time after the click, as the queue gets to them;
    // the loop and the commands go on saving meanwhile and after the last click.
    constexpr int rounds = 150;
    std::atomic<bool> clicks_done{false};
    // Each thread takes its own copy, so each has its own count in after, while clicks_done is
    // shared by reference. A thread does at least 150 rounds; if the clicks end later than that,
    // it goes on until its twentieth check after them, which gives 19 more rounds.
    auto keep_going = [&clicks_done, after = 0](int i) mutable {
        if (clicks_done) ++after;
        return i < rounds || after < 20;
    };
    std::thread commands([&, more = keep_going]() mutable {
        for (int i = 0; more(i); ++i) set_overlay_cfg(sh, layout_at(0.001 * (i % 100)), save);
    });
    std::thread loop([&, more = keep_going]() mutable {
        // The loop's own path: a dragged spot, saved under the lock once the window rests.
        for (int i = 0; more(i); ++i) {
            // Change and save happen under one hold of the lock. Letting go in between would allow
            // another writer to change the map and save first, and the file could then end up
            // older than memory.
            std::lock_guard lock(sh.widget_cfg->lock);
            for (auto& [label, cfg] : sh.widget_cfg->map) cfg.fx = cfg.fy = 0.5 + 0.001 * (i % 100);
            save(sh.widget_cfg->map);
        }
    });
    std::thread clicks([&] {
        for (int i = 0; i < rounds; ++i) {
            tray("live");
            // The queue runs after every fourth click, the last time at i = 147. Clicks 148 and
            // 149 are therefore still waiting when this thread ends, and their saves run after the
            // joins.
            if (i % 4 == 3) host.run_all();
        }
        clicks_done = true;
    });
    commands.join();
    loop.join();
    clicks.join();
    host.run_all();  // the saves still queued when the others had finished
    // Restored only after the queue is empty, because the waiting saves still go through the
    // replaced hook.
    shell::neighbours().save_overlay_cfg = before;

    std::string why;
    const auto on_disk = read_layout_text(read_file(*path), why);
    ASSERT_TRUE(on_disk) << why;
    {
        std::lock_guard lock(sh.widget_cfg->lock);
        EXPECT_EQ(*on_disk, sh.widget_cfg->map);  // the last save wrote the layout as it ended
    }
    const double spot = on_disk->at("run").fx;
    // Exact comparison is right here: the entries were all given the same double, and the written
    // form reads back unchanged.
    for (const auto& [label, cfg] : *on_disk) EXPECT_EQ(cfg.fx, spot) << label;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "overlay.json");  // no temporary file left behind
}

TEST(LayoutElements, ThePagesListTheSameElementsInTheSameOrder) {
    // The pages place and draw elements by ELEMENT_LABELS (ui/shared.js); a label only one side
    // knows is an element that is never drawn, or one whose spot is never kept.
    const std::string shared = read_file(std::filesystem::path(MIRELOQUIN_SOURCE_DIR) / "ui" / "shared.js");
    std::smatch list;
    // The match needs this exact spacing, and the list ends at the first closing bracket, though
    // it may span lines. If shared.js cannot be read the text is empty and the test stops here.
    ASSERT_TRUE(std::regex_search(shared, list, std::regex(R"(const ELEMENT_LABELS = \[([^\]]*)\])")));
    std::vector<std::string> pages;
    // Kept in a named string because the regex iterators point into it; a temporary would be gone
    // before the loop ran.
    const std::string items = list[1].str();
    const std::regex quoted(R"('([^']*)')");
    for (auto it = std::sregex_iterator(items.begin(), items.end(), quoted); it != std::sregex_iterator(); ++it)
        pages.push_back((*it)[1].str());
    const std::vector<std::string> native(LAYOUT_ELEMENTS.begin(), LAYOUT_ELEMENTS.end());
    EXPECT_EQ(pages, native);
    std::vector<std::string> defaults;
    // DEFAULT_LAYOUT holds the overlay widgets first and the elements after them, so the elements
    // start at the widget count. A new element has to be added in the same position to
    // ui/shared.js, LAYOUT_ELEMENTS and DEFAULT_LAYOUT.
    for (std::size_t i = shell::OVERLAY_WIDGETS.size(); i < DEFAULT_LAYOUT.size(); ++i)
        defaults.emplace_back(DEFAULT_LAYOUT[i].label);
    EXPECT_EQ(defaults, native);
}

// Unlike overlay_cfg_path, saving does not create a missing folder. That case and an absent path
// both come back as false, without an exception, also when the caller passes no string for the
// reason.
TEST_F(TempDir, UnwritableFolderFailsQuietly) {
    std::filesystem::create_directories(dir);
    const auto path = dir / "missing-folder" / "overlay.json";
    EXPECT_FALSE(save_overlay_cfg(path, default_widget_cfgs()));
    EXPECT_FALSE(save_overlay_cfg(std::nullopt, default_widget_cfgs()));
}

}  // namespace
}  // namespace overlay
