// Shared helpers: PowerShell quoting, reply JSON, hexadecimal text, the clock, the replay-folder
// filter, widget flags, header decoding and safe file names.
#include "shell/helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "shell/percent_decode.h"
#include "shell/safe_name.h"
#include "shell/widget_cfg.h"

using namespace shell;
namespace fs = std::filesystem;

// Checks small text, time, JSON and file helpers by calling them directly and comparing exact
// results, mostly in one loop over a table with the input printed on failure. Only the
// EntryIfNewer test touches the disk, in a temporary folder that it removes at the end. Text
// outside ASCII is written as UTF-8 byte escapes, and some literals are split in two because a
// hexadecimal escape would otherwise swallow a following letter such as b or A.
TEST(PsQuote, DoublesEveryKindOfSingleQuoteAndNothingElse) {
    // PowerShell also accepts U+2018 to U+201B as single quotes, so any of them could end a quoted
    // string early. Each is doubled as itself and not turned into the plain quote.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"C:\\osu!\\Songs", "C:\\osu!\\Songs"},
        {"it's", "it''s"},
        {"''", "''''"},
        {"a\xE2\x80\x98"
         "b",
         "a\xE2\x80\x98\xE2\x80\x98"
         "b"},                                         // U+2018
        {"\xE2\x80\x99", "\xE2\x80\x99\xE2\x80\x99"},  // U+2019
        {"\xE2\x80\x9A\xE2\x80\x9B", "\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B"},
        {"\xE2\x80\x9C\"", "\xE2\x80\x9C\""},  // double quotes stay
        {"Gra\xC5\xBCyna", "Gra\xC5\xBCyna"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ps_quote(in), out) << in;
}

TEST(Clock, MillisecondsFlooredAndZeroBefore1970) {
    using namespace std::chrono;
    const auto epoch = system_clock::time_point{};
    EXPECT_EQ(ms_since_1970(epoch), 0u);
    // The result is unsigned, so a time before the epoch would wrap to a huge number if it were
    // not held at 0.
    EXPECT_EQ(ms_since_1970(epoch - seconds(5)), 0u);
    // 1999999 ns is 1 ms and a remainder, which is cut off; rounding would give 2.
    EXPECT_EQ(ms_since_1970(epoch + nanoseconds(1'999'999)), 1u);
    EXPECT_EQ(ms_since_1970(epoch + seconds(1'700'000'000) + microseconds(123'999)),
              1'700'000'000'123u);
    // The real clock is only checked against a lower bound, enough to notice a result in seconds
    // instead of milliseconds.
    EXPECT_GT(now_ms(), 1'700'000'000'000u);
}

TEST(HttpReplyJson, StatusFirstAndEscapes) {
    const std::vector<std::tuple<int, std::string, std::string>> cases = {
        {200, "", R"({"status":200,"body":""})"},
        {65535, "ok", R"({"status":65535,"body":"ok"})"},
        {0, "a\"b\\c/d", R"({"status":0,"body":"a\"b\\c/d"})"},
        {404, "\b\t\n\f\r", R"({"status":404,"body":"\b\t\n\f\r"})"},
        {500, std::string("\x01\x1f", 2), R"({"status":500,"body":"\u0001\u001f"})"},
        {201, "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xF0\x9F\x94\x94",
         "{\"status\":201,\"body\":\"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xF0\x9F\x94\x94\"}"},
        {200,
         "bad\xFF"
         "byte",
         "{\"status\":200,\"body\":\"bad\xEF\xBF\xBD"
         "byte\"}"},
        {200, std::string("nul\0x", 5), R"({"status":200,"body":"nul\u0000x"})"},
    };
    for (const auto& [status, body, text] : cases) {
        const std::string got = http_reply_json(static_cast<std::uint16_t>(status), body);
        EXPECT_EQ(got, text);
        // With exceptions switched off, parse returns a discarded value for bad JSON, and the test
        // can print the text instead of being stopped by a throw.
        EXPECT_FALSE(nlohmann::json::parse(got, nullptr, false).is_discarded()) << got;
    }
}

TEST(HexString, TwoLowerCaseDigitsPerByteAppended) {
    std::string out = "key:";
    hex_string(std::vector<std::uint8_t>{}, out);
    EXPECT_EQ(out, "key:");
    // 171 is 10 * 16 + 11 and gives "ab"; 15 keeps its leading zero as "0f", so each byte has a
    // fixed width of two.
    hex_string(std::vector<std::uint8_t>{0, 171, 15}, out);
    EXPECT_EQ(out, "key:00ab0f");
}

TEST(FlaggedLabels, TableOrderOnlyPresentAndTrue) {
    EXPECT_TRUE(flagged_labels({}).empty());
    // The map itself sorts board before live, so the expected order can only come from the table
    // of labels. "chat" is left out because it is false, "unknown" because the table does not have
    // it.
    const std::map<std::string, bool, std::less<>> on = {
        {"notice", true}, {"live", true}, {"chat", false}, {"board", true}, {"unknown", true}};
    EXPECT_EQ(flagged_labels(on), (std::vector<std::string_view>{"live", "board", "notice"}));
}

TEST(PercentDecodeHeader, EscapesThenUtf8) {
    // A broken escape stays as text and decoding goes on after it, so "%zz%41" ends in A. A plus
    // sign before a single digit passes as a number, hence "%+f" gives byte 15, but a minus does
    // not. UTF-8 is checked after all escapes are decoded, which lets %C3%A9 join into one
    // character while a lone %FF becomes U+FFFD.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"my%20replay.osrec", "my replay.osrec"},
        {"caf%C3%A9", "caf\xC3\xA9"},
        {"%e2%9c%93", "\xE2\x9C\x93"},
        {"%+f", "\x0f"},
        {"%+F%41",
         "\x0f"
         "A"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"%-1", "%-1"},
        {"%FF", "\xEF\xBF\xBD"},
        {"%2e%2e%2fetc", "../etc"},  // decoded as it is; the file-name rule deals with it
        {"a+b", "a+b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_header(in), out) << in;
}

TEST(HeaderText, CaseInsensitiveNamesAndOnlyVisibleAscii) {
    // Space and tab are allowed inside a value. One other byte outside visible ASCII empties the
    // whole result, so a caller cannot tell a bad value from a missing header.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"X-Name", "a b\tc"}, {"x-id", "caf\xC3\xA9"}, {"x-at", "12\n"}, {"x-token", "~!"}};
    EXPECT_EQ(header_text(headers, "x-name"), "a b\tc");
    EXPECT_EQ(header_text(headers, "X-TOKEN"), "~!");
    EXPECT_EQ(header_text(headers, "x-id"), "");
    EXPECT_EQ(header_text(headers, "x-at"), "");
    EXPECT_EQ(header_text(headers, "x-add"), "");
}

TEST(SafeFileName, OneComponentWithoutTricks) {
    // Separators are removed, not used to cut the name: "../../etc/passwd" first becomes
    // "....etcpasswd", and then the dots at its start go. Dots and spaces are trimmed at the ends
    // only, so the one before an extension stays. The text with a zero byte needs its length
    // given, or it would end at that byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"my replay.osrec", "my replay.osrec"},
        {"../../etc/passwd", "etcpasswd"},
        {"..", ""},
        {" . ", ""},
        {"a/b\\c", "abc"},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"tab\there\n", "tabhere"},
        {"C:\\Windows\\x.mp4", "CWindowsx.mp4"},
        {".hidden", "hidden"},
        {"name.", "name"},
        {"Gra\xC5\xBCyna \xE2\x9C\x93.mp4", "Gra\xC5\xBCyna \xE2\x9C\x93.mp4"},
        {"what?<>|*\".osk", "what.osk"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_file_name(in), out) << in;
    // Capped on a character boundary.
    std::string long_name;
    // 150 characters of two bytes each make 300 bytes, so an odd length after the cut would mean
    // half a character.
    for (int i = 0; i < 150; ++i) long_name += "\xC5\xBC";
    const std::string cut = safe_file_name(long_name);
    EXPECT_LE(cut.size(), SAFE_NAME_MAX_BYTES);
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_TRUE(platform::utf8_valid(cut));
}

TEST(SafeFileName, PathStaysInItsFolder) {
    const fs::path folder = "/data/Videos/Mireloquin";
    EXPECT_EQ(path_in_folder(folder, "../x.mp4"), fs::path("/data/Videos/Mireloquin/x.mp4"));
    // Joining with an empty name adds a trailing separator to the folder; the result must be the
    // same as without it.
    EXPECT_EQ(path_in_folder(folder / "", "clip.mp4"),
              fs::path("/data/Videos/Mireloquin/clip.mp4"));
    // A name with nothing left after cleaning gives no path at all, since joining it would name
    // the folder itself.
    EXPECT_EQ(path_in_folder(folder, "/"), std::nullopt);
    EXPECT_EQ(path_in_folder(folder, ".."), std::nullopt);
    EXPECT_EQ(path_in_folder(folder, ""), std::nullopt);
}

TEST(EntryIfNewer, StrictlyAfterTheThreshold) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("shell-newer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "a.osr";
    std::ofstream(file) << "x";
    // The second entry is the modification time, the one that counts here. Its 250999999 ns are
    // cut down to 250 ms, which the thresholds below test from both sides.
    struct timespec times[2] = {{1'700'000'000, 250'000'000}, {1'700'000'000, 250'999'999}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const fs::directory_entry entry(file);
    const auto kept = entry_if_newer(entry, 0);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->first, 1'700'000'000'250u);
    EXPECT_EQ(kept->second, file.string());
    EXPECT_TRUE(entry_if_newer(entry, 1'700'000'000'249u));
    EXPECT_FALSE(entry_if_newer(entry, 1'700'000'000'250u));
    EXPECT_FALSE(entry_if_newer(entry, UINT64_MAX));
    struct timespec before[2] = {{-10, 0}, {-10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), before, 0), 0);
    // A time before 1970 reads as 0, and 0 is not greater than a threshold of 0. The entry is
    // built anew because a directory_entry may keep attributes it read earlier.
    EXPECT_FALSE(entry_if_newer(fs::directory_entry(file), 0));
    fs::remove_all(dir);
}

TEST(WidgetCfgReading, ObjectAndArrayFormsWithTheirDefaults) {
    using nlohmann::json;
    struct Case {
        std::string text;
        std::optional<WidgetCfg> want;
    };
    // The array form goes by position and takes three to six items; what is missing at the end
    // gets the default, so five items leave ay at 0 and seven are refused. The object form ignores
    // extra keys, but a known key of the wrong type refuses the whole entry.
    const std::vector<Case> cases = {
        {R"({"enabled":true,"fx":0.5,"fy":1})", WidgetCfg{true, 0.5, 1, std::nullopt, 0, 0}},
        {R"({"enabled":false,"fx":0,"fy":0,"mon":"HDMI-1","ax":1,"ay":0.5,"extra":[1]})",
         WidgetCfg{false, 0, 0, std::string("HDMI-1"), 1, 0.5}},
        {R"({"enabled":true,"fx":0,"fy":0,"mon":null})", WidgetCfg{true, 0, 0, std::nullopt, 0, 0}},
        {R"({"Enabled":true,"fx":0,"fy":0})", std::nullopt},  // keys match with case
        {R"({"enabled":true,"fx":"0","fy":0})", std::nullopt},
        {R"({"enabled":true,"fx":0,"fy":0,"mon":5})", std::nullopt},
        {R"([true,0.25,0.75])", WidgetCfg{true, 0.25, 0.75, std::nullopt, 0, 0}},
        {R"([false,0,0,"DP-2",0.5,1])", WidgetCfg{false, 0, 0, std::string("DP-2"), 0.5, 1}},
        {R"([false,0,0,null,0.5])", WidgetCfg{false, 0, 0, std::nullopt, 0.5, 0}},
        {R"([false,0,0,null,0.5,1,2])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto got = widget_cfg_from_json(json::parse(c.text), why);
        EXPECT_EQ(got, c.want) << c.text << " " << why;
        // A reason is required only for a refusal.
        if (!c.want) {
            EXPECT_FALSE(why.empty()) << c.text;
        }
    }
    // Written back with the six keys in order, mon as null when absent.
    EXPECT_EQ(widget_cfg_to_json(WidgetCfg{true, 1, 0, std::nullopt, 0.8176, 0}).dump(),
              R"({"enabled":true,"fx":1.0,"fy":0.0,"mon":null,"ax":0.8176,"ay":0.0})");
}
