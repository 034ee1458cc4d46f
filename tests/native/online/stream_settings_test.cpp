// stream.json and the stream commands over the one stream state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "online/stream/commands.h"
#include "online/stream/handler.h"
#include "online/stream/settings.h"

namespace fs = std::filesystem;
using namespace online::stream;

namespace {

// These tests pin down how the stream switch and key live in stream.json and how the in-memory
// state becomes JSON text. The fixture gives its tests a temporary folder: a load reads the file,
// replaces an unusable key and writes the result back, and switching on or off writes it again.
// The later tests need no disk; they fill a shell::StreamState and compare the produced text byte
// for byte, so key order and number form count. The last table checks which method and path pairs
// the proxy lets through.
class StreamSettingsTest : public ::testing::Test {
  protected:
    // The folder is removed but not created, so a test starts with no folder and no file. Process
    // id plus test name keeps parallel runs apart.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("stream-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Makes the folder first, since SetUp leaves none. Binary mode keeps bytes such as 0xff as
    // given, and the temporary stream closes at the end of the statement, so a load right after
    // sees the whole text.
    void write(const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(dir / "stream.json", std::ios::binary) << text;
    }
    // A missing file reads as an empty string, so a comparison fails with a message instead of
    // throwing.
    std::string file() {
        std::ifstream in(dir / "stream.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

const std::regex NEW_KEY("[0-9a-f]{24}");

// Switch and key are judged separately: the 15-digit key is replaced while its "enabled":true
// stands. Bytes that are not UTF-8 spoil the whole file, so there the true is lost too.
TEST_F(StreamSettingsTest, TheFileDecidesTheSwitchAndKeepsOnlyAHexKeyOfSixteenOrMore) {
    // k16 sits exactly on the lower limit and is upper case, so it also shows that a kept key is
    // not lowercased; k64 shows that a long one is not cut.
    const std::string k16 = "ABCDEF0123456789", k64(64, 'a');
    struct Case {
        std::string text;
        bool enabled;
        std::string kept;  // empty: a new key
    };
    const std::vector<Case> cases = {
        {R"({"enabled":true,"key":")" + k16 + "\"}", true, k16},
        {R"({"enabled":false,"key":")" + k64 + "\"}", false, k64},
        {R"({"key":"0123456789abcde","enabled":true})", true, ""},   // 15 digits
        {R"({"key":"0123456789abcdefg"})", false, ""},             // a g
        {R"({"key":1234567890123456789})", false, ""},             // a number
        {R"({"key":""})", false, ""},
        {R"({"enabled":"true","key":")" + k16 + "\"}", false, k16},  // only JSON true is on
        {R"({"enabled":1,"key":")" + k16 + "\"}", false, k16},
        {R"([true,")" + k16 + "\"]", false, ""},
        {"not json", false, ""},
        {"{\"enabled\":true,\"key\":\"" + k16 + "\xff\"}", false, ""},  // not UTF-8
    };
    for (const auto& c : cases) {
        write(c.text);
        const auto state = load_stream_state(dir);
        EXPECT_EQ(state->enabled.load(), c.enabled) << c.text;
        // A new key cannot be predicted, so its shape is checked. regex_match covers the whole
        // text, so neither k16 nor k64 could pass as a new key.
        if (c.kept.empty()) EXPECT_TRUE(std::regex_match(state->key, NEW_KEY)) << c.text;
        else EXPECT_EQ(state->key, c.kept) << c.text;
        // Rewritten at once, compact, members by name.
        EXPECT_EQ(file(), stream_settings_json(c.enabled, state->key)) << c.text;
    }
}

TEST_F(StreamSettingsTest, AMissingFileGivesAnOffSwitchAndAKeyTheNextStartKeeps) {
    // Neither dir nor "deeper" exists yet, so the load has to create both levels.
    const auto first = load_stream_state(dir / "deeper");
    EXPECT_FALSE(first->enabled.load());
    EXPECT_TRUE(std::regex_match(first->key, NEW_KEY)) << first->key;
    std::ifstream in(dir / "deeper" / "stream.json");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, R"({"enabled":false,"key":")" + first->key + "\"}");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "deeper" / "stream.json").c_str(), &st), 0);
    // The mask drops the file type bits. The file holds the key, so its owner alone may read and
    // write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(load_stream_state(dir / "deeper")->key, first->key);
    // A generator returning a constant would still match NEW_KEY; two calls in a row must differ.
    EXPECT_NE(new_stream_key(), new_stream_key());
}

TEST_F(StreamSettingsTest, WithoutAFolderNothingIsWritten) {
    // The second argument replaces the key generator, which makes the key predictable.
    const auto state = load_stream_state(std::nullopt, [] { return std::string(24, '7'); });
    EXPECT_EQ(state->key, std::string(24, '7'));
    EXPECT_FALSE(state->settings_path);
    // With no path to write and an empty start callback, switching on must still change the state.
    stream_set_enabled(*state, true, {});
    EXPECT_TRUE(state->enabled.load());
}

TEST_F(StreamSettingsTest, SwitchingOffEmptiesThePageStateAndTokenOnlyAndIsWritten) {
    auto state = load_stream_state(dir);
    int starts = 0;
    stream_set_enabled(*state, true, [&] { ++starts; });
    EXPECT_EQ(file(), stream_settings_json(true, state->key));
    // Four texts are filled so that switching off shows which two it clears and which two it
    // leaves.
    state->stream_json.set("{\"a\":1}");
    state->token.set("abc");
    state->deck_json.set("{\"d\":1}");
    state->native.set("[\"live\"]");
    stream_set_enabled(*state, false, [&] { ++starts; });
    // Switching on ran the callback once; switching off must not run it, so the count stays at 1.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(file(), stream_settings_json(false, state->key));
    EXPECT_TRUE(state->stream_json.empty());
    EXPECT_TRUE(state->token.empty());
    EXPECT_EQ(state->deck_json.get(), "{\"d\":1}");
    EXPECT_EQ(state->native.get(), "[\"live\"]");
    const auto info = nlohmann::json::parse(stream_info_json(*state));
    EXPECT_FALSE(info["has_state"]);
    EXPECT_FALSE(info["has_token"]);
    // "state" is the last member, so the cut runs to the end and includes the closing brace of the
    // whole object. An emptied text appears as {}.
    EXPECT_EQ(stream_snapshot(*state).substr(stream_snapshot(*state).find("\"state\":")), "\"state\":{}}");
}

TEST(StreamInfo, KeysInByteOrderAndTheScaleAsItsShortestNumber) {
    shell::StreamState state;
    state.key = "00ff00ff00ff00ff";
    EXPECT_EQ(stream_info_json(state),
              R"({"enabled":false,"h":0,"has_state":false,"has_token":false,"key":"00ff00ff00ff00ff","port":0,"sf":1,"w":0})");
    state.stream_json.set("{}");
    state.token.set("t");
    state.set_port(24062);
    state.game_w = 2560;
    state.game_h = 1440;
    // The scale is held in thousandths: 1500 is written as 1.5.
    state.scale = 1500;
    state.enabled = true;
    EXPECT_EQ(stream_info_json(state),
              R"({"enabled":true,"h":1440,"has_state":true,"has_token":true,"key":"00ff00ff00ff00ff","port":24062,"sf":1.5,"w":2560})");
    // An empty text counts as no state, the same as one never set.
    state.stream_json.set("");
    EXPECT_FALSE(nlohmann::json::parse(stream_info_json(state))["has_state"]);
    // Trailing zeros and a bare point are dropped, and no digit is rounded away: 4294967295 gives
    // 4294967.295, more digits than a 32-bit float holds.
    for (auto [scale, text] : std::vector<std::pair<std::uint32_t, std::string>>{
             {1000, "1"}, {1250, "1.25"}, {1333, "1.333"}, {0, "0"}, {4294967295u, "4294967.295"}})
        EXPECT_EQ(scale_text(scale), text) << scale;
}

// The age must be below 8000 ms: 7999 counts, 8000 does not. A time 60 seconds ahead of now counts
// as well, where a plain unsigned subtraction would wrap to a huge age.
TEST(DeckWhere, TheInGamePageCountsForEightSecondsAndAClockSetBackStillCounts) {
    const std::uint64_t now = 1'700'000'000'000;
    EXPECT_EQ(deck_where_json(now, 0, false), R"({"ingame":false,"screen":false})");
    EXPECT_EQ(deck_where_json(now, now - 7999, true), R"({"ingame":true,"screen":true})");
    EXPECT_EQ(deck_where_json(now, now - 8000, false), R"({"ingame":false,"screen":false})");
    EXPECT_EQ(deck_where_json(now, now + 60'000, false), R"({"ingame":true,"screen":false})");
}

TEST(StreamSnapshots, StoredTextsGoInAsTheyAre) {
    shell::StreamState state;
    EXPECT_EQ(stream_snapshot(state),
              R"({"active":false,"running":false,"native":[],"editing":false,"game":{"w":0,"h":0,"sf":1},"state":{}})");
    EXPECT_EQ(deck_snapshot(state), R"({"native":[],"deck":null})");
    state.stream_json.set(R"({"zoom":1.50,"x":"\u00e9"})");  // never re-encoded
    state.deck_json.set("{\"cards\":[]}");
    state.native.set("[\"live\",\"run\"]");
    state.active = true;
    state.editing = true;
    state.game_w = 1920;
    state.game_h = 1080;
    state.scale = 1250;
    EXPECT_EQ(stream_snapshot(state),
              R"({"active":true,"running":false,"native":["live","run"],"editing":true,"game":{"w":1920,"h":1080,"sf":1.25},"state":{"zoom":1.50,"x":"\u00e9"}})");
    EXPECT_EQ(deck_snapshot(state), R"({"native":["live","run"],"deck":{"cards":[]}})");
    // An emptied deck goes back to null, while native keeps its text.
    state.deck_json.set("");
    EXPECT_EQ(deck_snapshot(state), R"({"native":["live","run"],"deck":null})");
}

TEST(ProxyAllowList, OnlyRoomSyncsAndSafeReadsPass) {
    struct Case {
        const char* method;
        const char* path;
        bool allowed;
    };
    // Methods match by exact case. Refused names match as prefixes, so /api/logouts falls with
    // /api/logout. Dots and percent signs are refused in the path but allowed after the question
    // mark.
    const std::vector<Case> cases = {
        {"POST", "/api/rooms/12/sync", true},
        {"POST", "/api/rooms/sync", true},
        {"POST", "/api/rooms/12/sync/", false},
        {"POST", "/api/me", false},
        {"GET", "/api/me?x=../..", true},
        {"GET", "/api/a/../b", false},
        {"GET", "/api/logout", false},
        {"GET", "/api/logouts", false},
        {"GET", "/api/replays", false},
        {"GET", "/api/replays/5", false},
        {"GET", "/api/replaysX", false},
        {"get", "/api/me", false},
        {"post", "/api/rooms/1/sync", false},
        {"DELETE", "/api/me", false},
        {"GET", "/api/", true},
        {"GET", "/api", false},
        {"GET", "/other/api/", false},
        // Escapes and backslashes would be decoded past the refusals.
        {"GET", "/api/%72eplays/5/download", false},
        {"GET", "/api/%2e%2e/replays", false},
        {"GET", "/api/me\\..\\replays", false},
        {"GET", "/api/me?q=%20", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy_path_allowed(c.method, c.path), c.allowed) << c.method << " " << c.path;
}

}  // namespace
