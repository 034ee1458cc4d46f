/*
 * Pins the shipped configuration to literal values, so a change to a window, an identity string,
 * the updater settings or the content policy fails here until the expected text is changed as
 * well. The window tests read the records both as an ordered list and by label. The remaining
 * tests call the builders for the whole configuration, the plugin settings and the policy, and
 * take the returned JSON or text apart. The tests share only the constant table of expected
 * windows, so they can run in any order.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <string>
#include <vector>

namespace {

// Rows are filled by position, so the field order here must match them. The hub row ends true,
// true, false, true, false: it takes focus and is transparent, is not on top, is created, and has
// drag and drop off.
struct Expected {
    const char* label;
    const char* title;
    const char* url;
    double width, height;
    bool focus, transparent, on_top, create, drag_drop;
};

// The 17 windows in their order, with the title each shows and the flags that vary.
const Expected expected[] = {
    {"live", "Mireloquin — Live", "index.html", 330, 330, true, true, true, false, true},
    {"board", "Mireloquin — Map leaderboard", "board.html", 330, 380, true, true, true, false, true},
    {"boardplay", "Mireloquin — In-game leaderboard", "board.html", 300, 300, true, true, true, false, true},
    {"run", "Mireloquin — Run", "run.html", 300, 210, true, true, true, false, true},
    {"session", "Mireloquin — Session", "gadget.html", 280, 170, true, true, true, false, true},
    {"playlist", "Mireloquin — Playlist", "gadget.html", 280, 170, true, true, true, false, true},
    {"chat", "Mireloquin — Room chat", "gadget.html", 360, 96, true, true, true, false, true},
    {"stream", "Mireloquin — Stream chat", "gadget.html", 360, 200, true, true, true, false, true},
    {"party", "Mireloquin — Party", "gadget.html", 300, 160, true, true, true, false, true},
    {"keys", "Mireloquin — Keys", "gadget.html", 280, 150, true, true, true, false, true},
    {"notice", "Mireloquin — Notifications", "notice.html", 340, 400, true, true, true, true, true},
    {"banner", "Mireloquin — Message", "banner.html", 720, 64, false, true, true, true, true},
    {"elements", "Mireloquin — Elements", "elements.html", 800, 600, false, true, true, false, true},
    {"editbar", "Mireloquin — Editing", "editbar.html", 1460, 112, true, true, true, false, true},
    {"backdrop", "Mireloquin — Layout backdrop", "backdrop.html", 800, 600, false, false, false, false, true},
    {"guides", "Mireloquin — Guides", "guides.html", 800, 600, false, true, true, false, true},
    {"hub", "Mireloquin", "hub.html", 1280, 800, true, true, false, true, false},
};

TEST(WindowRecords, AreTheSeventeenWindowsInOrderWithTheirPagesSizesAndFlags) {
    auto records = config::window_records();
    // This must stop the test on a mismatch, because the loop runs to the number of records and
    // indexes the expected table with the same i. One record too many would read past its end.
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        const auto& e = expected[i];
        // Adds the window's label to each failure inside the loop, which would otherwise show only
        // the two differing values.
        SCOPED_TRACE(e.label);
        EXPECT_EQ(r.label, e.label);
        EXPECT_EQ(r.title, e.title);
        EXPECT_EQ(r.url, e.url);
        // Exact comparison of doubles works here because the sizes are whole numbers, which a
        // double holds without rounding.
        EXPECT_EQ(r.width, e.width);
        EXPECT_EQ(r.height, e.height);
        EXPECT_EQ(r.focus, e.focus);
        EXPECT_EQ(r.transparent, e.transparent);
        EXPECT_EQ(r.always_on_top, e.on_top);
        EXPECT_EQ(r.create, e.create);
        EXPECT_EQ(r.drag_drop_enabled, e.drag_drop);
        // Common to every window.
        EXPECT_FALSE(r.decorations);
        EXPECT_FALSE(r.visible);
        EXPECT_TRUE(r.skip_taskbar);
        EXPECT_FALSE(r.shadow);
        EXPECT_FALSE(r.resizable);
        EXPECT_TRUE(r.maximizable && r.minimizable && r.closable && r.focusable);
        // One flag set anywhere in this chain fails the check, and the message does not tell
        // which. A window that needs one of them has to move that flag into the table.
        EXPECT_FALSE(r.center || r.fullscreen || r.maximized || r.always_on_bottom || r.visible_on_all_workspaces ||
                     r.content_protected || r.incognito || r.zoom_hotkeys_enabled);
        EXPECT_FALSE(r.x || r.y || r.min_width || r.min_height || r.max_width || r.max_height);
    }
}

TEST(WindowRecords, TitlesUseTheEmDashInUtf8) {
    const auto* r = config::window_record("boardplay");
    ASSERT_NE(r, nullptr);
    // Counts bytes, not characters: "Mireloquin" is 10, the two spaces 2, the dash 3 and "In-game
    // leaderboard" 19, which makes 34. A plain hyphen would give 32.
    EXPECT_EQ(r->title.size(), 34u);
    EXPECT_NE(r->title.find("\xE2\x80\x94"), std::string::npos);
    EXPECT_EQ(config::window_record("hub")->title, "Mireloquin");
}

TEST(WindowRecords, OnlyNoticeBannerAndHubAreCreatedAtStart) {
    std::vector<std::string> created;
    for (const auto& r : config::window_records())
        if (r.create) created.push_back(r.label);
    // Vector equality also checks the order, so this follows the order of the records.
    EXPECT_EQ(created, (std::vector<std::string>{"notice", "banner", "hub"}));
}

TEST(WindowRecords, AnUnknownLabelHasNoRecord) {
    // Labels match exactly: a capital letter or a trailing space is enough to get a null pointer,
    // which callers must check before reading the record.
    for (const char* label : {"", "Hub", "hub ", "overlay", "main"}) EXPECT_EQ(config::window_record(label), nullptr) << label;
}

TEST(Identity, NamesVersionAndIdentifier) {
    auto c = config::build_app_config();
    EXPECT_EQ(c.info.product_name, "Mireloquin");
    EXPECT_EQ(c.info.version, "3.6.31");
    EXPECT_EQ(c.info.identifier.size(), 22u);
    EXPECT_EQ(std::count(c.info.identifier.begin(), c.info.identifier.end(), '.'), 2);
    // Together with the two dots above, this leaves three parts of lower-case letters; a digit,
    // hyphen or capital fails.
    for (char ch : c.info.identifier) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '.') << ch;
    EXPECT_EQ(c.info.package_name, "mireloquin-app");
    EXPECT_EQ(c.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/icon.ico"}));
    // The icon files are keyed by a slash and the bare file name, without the "icons/" folder that
    // the list above carries.
    EXPECT_TRUE(c.icon_files.get("/32x32.png").has_value());
    EXPECT_TRUE(c.icon_files.get("/icon.ico").has_value());
}

TEST(PluginSettings, DeepLinkSchemeAndUpdaterFeed) {
    auto p = config::plugin_settings();
    // Compares the whole object, so an additional scheme or platform entry fails too.
    EXPECT_EQ(p["deep-link"], nlohmann::json::parse(R"({"desktop":{"schemes":["mireloquin"]}})"));
    const auto& u = p["updater"];
    ASSERT_EQ(u["endpoints"].size(), 1u);
    std::string endpoint = u["endpoints"][0];
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
    // The expected ending is 20 characters long; both numbers have to change together.
    EXPECT_EQ(endpoint.substr(endpoint.size() - 20), "/updates/latest.json");
    EXPECT_EQ(u["windows"]["installMode"], "passive");
}

TEST(PluginSettings, PubkeyIsABase64MinisignPublicKeyFile) {
    std::string key = config::plugin_settings()["updater"]["pubkey"];
    ASSERT_EQ(key.size(), 152u);
    std::string file(key.size(), '\0');
    size_t len = 0;
    // With no end pointer passed, decoding succeeds only if the entire text is valid base64. The
    // buffer is as long as the text, which is ample since four characters give at most three
    // bytes.
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), key.c_str(), key.size(), nullptr,
                                &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // Cuts off the zero bytes left over from the larger buffer, so that the size used below is
    // that of the decoded file.
    file.resize(len);
    ASSERT_EQ(file.rfind("untrusted comment: minisign public key ", 0), 0u);
    auto nl = file.find('\n');
    // Takes the second line without its final newline: file.size() - nl - 1 characters follow the
    // first newline, and one less drops the last. No characters are set to be ignored, so a
    // newline left in would make the decoding below fail.
    std::string line = file.substr(nl + 1, file.size() - nl - 2);
    unsigned char raw[64];
    size_t raw_len = 0;
    ASSERT_EQ(sodium_base642bin(raw, sizeof raw, line.c_str(), line.size(), nullptr, &raw_len, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    EXPECT_EQ(raw_len, 42u);  // "Ed", key id, Ed25519 public key
    EXPECT_EQ(raw[0], 'E');
    EXPECT_EQ(raw[1], 'd');
}

TEST(SecurityPolicy, AllowsOnlyScriptsFromTheTableAndNoPlugins) {
    std::string csp(config::content_security_policy());
    // The semicolon right after 'self' shows that no further script source follows.
    EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
    EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
    EXPECT_NE(csp.find("base-uri 'none'"), std::string::npos);
    EXPECT_NE(csp.find("frame-src 'self'"), std::string::npos);
    EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
    // Looks for the pair, not for 'unsafe-inline' alone, because style-src carries that word
    // legitimately.
    EXPECT_EQ(csp.find("script-src 'self' 'unsafe-inline'"), std::string::npos);
}

// The name fonts' stylesheet and its font files come from one outside origin, the one the pages'
// FONT_URL names; nothing else outside may style the pages.
TEST(SecurityPolicy, AllowsTheNameFontServiceForStylesAndFontsOnly) {
    std::string csp(config::content_security_policy());
    // Returns a directive from its name up to, but without, the semicolon, or to the end of the
    // policy if it is the last one. A missing directive gives an empty string. The space after the
    // name keeps "style-src" from matching a longer name such as "style-src-elem".
    auto directive = [&](const std::string& name) {
        size_t at = csp.find(name + " ");
        if (at == std::string::npos) return std::string();
        size_t end = csp.find(';', at);
        return csp.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    EXPECT_EQ(directive("style-src"), "style-src 'self' 'unsafe-inline' https://fonts.bunny.net");
    EXPECT_EQ(directive("font-src"), "font-src 'self' data: https://fonts.bunny.net");
    EXPECT_EQ(directive("script-src"), "script-src 'self'");
}

}  // namespace
