// The game area from both clients' settings, osu!lazer's input settings, the log's text forms
// and the mapping into playfield pixels.
#include "cursor/game_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cursor {
namespace {

using nlohmann::json;

// Allows a tiny difference because values such as a third or 0.1 have no exact binary form, and
// the expected and computed areas may round differently.
void expect_area(const GameArea& got, const GameArea& want, const std::string& what) {
    EXPECT_NEAR(got.left, want.left, 1e-12) << what;
    EXPECT_NEAR(got.top, want.top, 1e-12) << what;
    EXPECT_NEAR(got.width, want.width, 1e-12) << what;
    EXPECT_NEAR(got.height, want.height, 1e-12) << what;
}

// Width and height are shares of the whole, kept between 0.2 and 1, and x and y place the area
// within the space left over: left = x * (1 - w). With x 0.5 and w 0.8 that is 0.1; a w of 0.1 is
// first raised to 0.2, which gives 0.4. A mode that is off, missing or not text yields the full
// area, whatever the sizes say.
TEST(GameArea, FromLazerScaling) {
    const std::vector<std::pair<json, GameArea>> cases = {
        {{{"mode", "everything"}, {"x", 0.5}, {"y", 0.5}, {"w", 0.8}, {"h", 0.8}},
         {0.1, 0.1, 0.8, 0.8}},
        {{{"mode", "everything"}, {"x", 0.5}, {"y", 0.5}, {"w", 0.1}, {"h", 0.8}},
         {0.4, 0.1, 0.2, 0.8}},
        {{{"mode", "gameplay"}, {"w", 3}, {"h", "big"}}, {0, 0, 1, 1}},  // raised, lowered, default
        {{{"mode", "gameplay"}, {"x", 0}, {"y", 1}, {"w", 0.5}, {"h", 0.5}}, {0, 0.5, 0.5, 0.5}},
        {{{"mode", "off"}, {"x", 0}, {"w", 0.5}, {"h", 0.5}}, {0, 0, 1, 1}},
        {{{"x", 0}, {"w", 0.5}, {"h", 0.5}}, {0, 0, 1, 1}},  // no mode
        {{{"mode", 3}, {"w", 0.5}}, {0, 0, 1, 1}},           // mode not a text
        {json(nullptr), {0, 0, 1, 1}},
    };
    for (const auto& [scaling, want] : cases)
        expect_area(game_area_from_scaling(scaling), want, scaling.dump());
}

// The size is the configured one divided by the given one: 1280 / 1920 is 2/3, which leaves 1/3
// free. The position runs from -100 to 100 and shares out that rest as (position + 100) / 200, so
// 0 gives a margin of 1/6, -100 gives 0, and 250 is lowered to 100 and gives 1/3. A position that
// is missing or not a number counts as 0.
TEST(GameArea, FromStableLetterboxing) {
    const std::string base =
        "Fullscreen = 1\nLetterboxing = 1\nWidthFullscreen = 1280\nHeightFullscreen = 720\n";
    struct Case {
        std::string cfg;
        // The size that the configured resolution is measured against. A zero here gives the full
        // area instead of a division by zero.
        double w, h;
        GameArea want;
    };
    const double third = 1.0 / 3, sixth = 1.0 / 6;
    const std::vector<Case> cases = {
        {base, 1920, 1080, {sixth, sixth, 2 * third, 2 * third}},
        {base + "LetterboxPositionX = -100\n", 1920, 1080, {0, sixth, 2 * third, 2 * third}},
        {base + "LetterboxPositionX = 250\nLetterboxPositionY = 100\n",
         1920,
         1080,
         {third, third, 2 * third, 2 * third}},
        {base + "LetterboxPositionX = left\n", 1920, 1080, {sixth, sixth, 2 * third, 2 * third}},
        {"Fullscreen = True\nLetterboxing = TRUE\nWidthFullscreen = 10\nHeightFullscreen = 1080\n",
         1920,
         1080,
         {0.95 / 2, 0, 0.05, 1}},         // width raised to 0.05
        {base, 1280, 720, {0, 0, 1, 1}},  // the client's own size
        {base, 0, 720, {0, 0, 1, 1}},
        {"Fullscreen = 0\nLetterboxing = 1\nWidthFullscreen = 1280\nHeightFullscreen = 720\n",
         1920,
         1080,
         {0, 0, 1, 1}},
        {"Fullscreen = 1\nWidthFullscreen = 1280\nHeightFullscreen = 720\n",
         1920,
         1080,
         {0, 0, 1, 1}},
        {"Fullscreen = 1\nLetterboxing = 1\nWidthFullscreen = 1280\n", 1920, 1080, {0, 0, 1, 1}},
        {"Fullscreen = 1\nLetterboxing = 1\nWidthFullscreen = wide\nHeightFullscreen = 720\n",
         1920,
         1080,
         {0, 0, 1, 1}},
    };
    for (const auto& c : cases) expect_area(read_stable_display(c.cfg, c.w, c.h), c.want, c.cfg);
}

// Without a mouse handler the result is relative mode at sensitivity 1.0. With one, relative mode
// needs Enabled to be a true boolean and UseRelativeMode not to be false, so "yes" turns it off. A
// sensitivity that is zero, negative or not a number becomes 1.0, while a valid one is kept even
// if the handler is disabled.
TEST(LazerInputSettings, FromInputJsonAndFrameworkIni) {
    const auto handlers = [](json list) { return json{{"InputHandlers", std::move(list)}}.dump(); };
    const json mouse = {
        {"$type", "osu.Framework.Input.Handlers.Mouse.MouseHandler, osu.Framework"}};
    // Merges the extra fields into a copy of the bare mouse handler, so no case changes what the
    // next one starts from.
    const auto mouse_with = [&](json extra) {
        json m = mouse;
        m.update(extra);
        return handlers(json::array({m}));
    };
    struct Case {
        std::string input, ini;
        // Filled by position as relative, sensitivity, to_window, tablet. The first two come from
        // the JSON's mouse handler, to_window from the ini text, and tablet from an enabled tablet
        // handler. In the ini cases, spaces around the key and value and a carriage return do no
        // harm, but a value of 1 does not count as true.
        LazerInput want;
    };
    const std::vector<Case> cases = {
        {"", "", {true, 1.0, false, false}},
        {"{ not json", "", {true, 1.0, false, false}},
        {mouse_with({{"Enabled", true}, {"UseRelativeMode", false}, {"Sensitivity", 2.5}}),
         "",
         {false, 2.5, false, false}},
        {mouse_with({{"Enabled", true}}), "", {true, 1.0, false, false}},
        {mouse_with({{"Enabled", false}, {"Sensitivity", 2}}), "", {false, 2.0, false, false}},
        {mouse_with({{"Enabled", "yes"}, {"UseRelativeMode", true}}),
         "",
         {false, 1.0, false, false}},
        {mouse_with({{"Enabled", true}, {"Sensitivity", -1}}), "", {true, 1.0, false, false}},
        {mouse_with({{"Enabled", true}, {"Sensitivity", 0}}), "", {true, 1.0, false, false}},
        {mouse_with({{"Enabled", true}, {"Sensitivity", "fast"}}), "", {true, 1.0, false, false}},
        {handlers(
             json::array({{{"$type", "osu.Framework.Input.Handlers.Tablet.OpenTabletDriverHandler"},
                           {"Enabled", true}}})),
         "",
         {true, 1.0, false, true}},
        {handlers(json::array({{{"Enabled", false}}})),
         "",
         {true, 1.0, false, false}},  // no $type: no handler
        {"", "Foo = 1\r\n  MapAbsoluteInputToWindow =  True \r\n", {true, 1.0, true, false}},
        {"", "mapabsoluteinputtowindow = true\n", {true, 1.0, false, false}},
        {"", "MapAbsoluteInputToWindow = 1\n", {true, 1.0, false, false}},
        {"", "MapAbsoluteInputToWindow = false = true\n", {true, 1.0, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_lazer_input(c.input, c.ini), c.want) << c.input << " | " << c.ini;
}

TEST(LogForms, ShortestDecimalsWithOneDigitAfterThePoint) {
    EXPECT_EQ(decimal(1.0), "1.0");
    EXPECT_EQ(decimal(0.0), "0.0");
    EXPECT_EQ(decimal(0.1), "0.1");
    // The shortest digits that read back as the same double: sixteen sixes are enough here, while
    // a fixed 17 significant digits would end in 63. Whole numbers still get ".0".
    EXPECT_EQ(decimal(2.0 / 3), "0.6666666666666666");
    EXPECT_EQ(area_text({0.1, 0.1, 0.8, 0.8}), "(0.1, 0.1, 0.8, 0.8)");
    EXPECT_EQ(area_text({0, 0, 1, 1}), "(0.0, 0.0, 1.0, 1.0)");
    EXPECT_EQ(input_text({true, 1.0, false, false}),
              "LazerInput { relative: true, sensitivity: 1.0, to_window: false, tablet: false }");
    EXPECT_EQ(input_text({false, 1.5, true, true}),
              "LazerInput { relative: false, sensitivity: 1.5, to_window: true, tablet: true }");
}

// The rows fit a scale that is the smaller of game width / 640 and game height / 480. At 1920 by
// 1080 that is 2.25, with the playfield's origin at (384, 126), so (960 - 384) / 2.25 = 256 and
// (558 - 126) / 2.25 = 192. In the scaled row the game is 800 by 640 pixels, so the width decides
// and the scale is 1.25. The playfield's middle lies 8 units below the game's, which puts it at
// 400 + 8 * 1.25 = 410.
TEST(Playfield, ClientPixelsMapThroughTheGameArea) {
    struct Case {
        // The point and the client size are in pixels, with the point counted from the client's
        // corner and not from the game area's.
        double px, py, w, h;
        GameArea area;
        double x, y;
    };
    const std::vector<Case> cases = {
        {960, 558, 1920, 1080, {0, 0, 1, 1}, 256, 192},              // the playfield's middle
        {384, 126, 1920, 1080, {0, 0, 1, 1}, 0, 0},                  // its origin
        {1536, 990, 1920, 1080, {0, 0, 1, 1}, 512, 384},             // its far corner
        {500, 410, 1000, 800, {0.1, 0.1, 0.8, 0.8}, 256, 192},       // a scaled game
        {0, 0, 1920, 1080, {0, 0, 1, 1}, -384 / 2.25, -126 / 2.25},  // off the playfield: not
                                                                     // clamped
        {1919, 1079, 1920, 1080, {0, 0, 1, 1}, (1919 - 384) / 2.25, (1079 - 126) / 2.25},
    };
    for (const auto& c : cases) {
        const auto p = to_playfield(c.px, c.py, c.w, c.h, c.area);
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.px << "," << c.py;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.px << "," << c.py;
    }
}

TEST(JsonTypeName, CopiesTheFirstObjectWhoseTypeContainsTheWord) {
    // The first three entries must be passed over without an error: a number, a $type that is not
    // text, and an object that has the word under another key. Two entries then match, and n tells
    // which one was returned.
    const std::vector<nlohmann::json> list = {
        5,
        {{"$type", 7}},
        {{"other", "MouseHandler"}},
        {{"$type", "osu.Framework.Input.Handlers.Mouse.MouseHandler, osu.Framework"}, {"n", 1}},
        {{"$type", "MouseHandler"}, {"n", 2}},
    };
    const auto got = json_type_name(list, "MouseHandler");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["n"], 1);
    // The search for the word is case-sensitive.
    EXPECT_EQ(json_type_name(list, "mousehandler"), std::nullopt);
    // An empty word is contained in any text, so this returns the first object whose $type is
    // text.
    EXPECT_EQ((*json_type_name(list, ""))["n"], 1);
}

}  // namespace
}  // namespace cursor
