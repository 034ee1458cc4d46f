// What the pages may open, copy and log.
#include "shell/system_services.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <fstream>
#include <sstream>

#include "fake_host.h"

using namespace shell;
using shell::testing::FakeHost;

// Checks what a page can hand on to the desktop and to the log. The fake host's desk records what
// reached it or fails with a chosen text, so a refusal is proved twice, by its error and by an
// empty record. The log tests work on real folders below the temporary directory. The log is
// appended to, so they clear these folders before they start and again at the end.
TEST(OpenUrl, OnlyLowerCaseHttpPrefixesReachTheDesktop) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://osu.ppy.sh/b/1", true},
        {"http://127.0.0.1:24050/", true},
        {"https://", true},
        {"http://", true},
        {"HTTPS://osu.ppy.sh", false},
        {"Http://x", false},
        {"ftp://x", false},
        {"file:///etc/passwd", false},
        {"mailto:a@b", false},
        {"https:/x", false},
        {"http:/", false},
        {"", false},
        {" https://x", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [url, ok] : cases) {
        // A new host for each row keeps the record down to this row's address.
        FakeHost host;
        const auto s = open_url(host, url);
        EXPECT_EQ(s.ok(), ok) << url;
        if (ok) {
            EXPECT_EQ(host.desk.opened, std::vector<std::string>{url});
        } else {
            EXPECT_EQ(s.error(), "only http(s) urls");
            EXPECT_TRUE(host.desk.opened.empty());
        }
    }
    FakeHost host;
    host.desk.fail_with = "No such file or directory (os error 2)";
    // The address passes the check here, so the answer is the desktop's own error text, unchanged.
    EXPECT_EQ(open_url(host, "https://x").error(), "No such file or directory (os error 2)");
}

TEST(CopyText, RoomCodesAndStreamAddressesOnly) {
    // 300 characters pass and 301 do not, nor does empty text. Letters, digits and the signs - _ :
    // / . ? = & pass, which is enough for a stream address; spaces, commas, plus signs, line ends
    // and bytes outside ASCII do not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"AB12CD", true},
        {std::string(300, 'a'), true},
        {std::string(301, 'a'), false},
        {"", false},
        {"http://127.0.0.1:24051/stream.html?key=ab12&w=1920&h=1080", true},
        {"room-code_1:2/3.4?5=6&7", true},
        {"two words", false},
        {"a,b", false},
        {"a+b", false},
        {"caf\xC3\xA9", false},
        {"line\n", false},
        {"<script>", false},
    };
    for (const auto& [text, ok] : cases) {
        FakeHost host;
        const auto s = copy_text(host, text);
        EXPECT_EQ(s.ok(), ok) << text;
        if (ok) {
            EXPECT_EQ(host.desk.copied, std::vector<std::string>{text});
        } else {
            EXPECT_EQ(s.error(), "can only copy room codes and stream addresses");
            EXPECT_TRUE(host.desk.copied.empty());
        }
    }
}

TEST(ShellOpen, TheOsuExecutableWhenKnownElseTheDesktop) {
    FakeHost host;
    // With a known executable the link becomes its argument and the desktop is not asked.
    ASSERT_TRUE(shell_open(host, "osu://b/123",
                           [] { return std::optional<std::string>("/games/osu/osu!.exe"); }));
    EXPECT_EQ(
        host.desk.started,
        (std::vector<std::pair<std::string, std::string>>{{"/games/osu/osu!.exe", "osu://b/123"}}));
    EXPECT_TRUE(host.desk.opened.empty());
    ASSERT_TRUE(shell_open(host, "osu://b/123", [] { return std::optional<std::string>(); }));
    ASSERT_TRUE(shell_open(host, "/maps/1 Set.osz", [] { return std::optional<std::string>(); }));
    EXPECT_EQ(host.desk.opened,
              (std::vector<std::string>{"osu://b/123", "file:///maps/1%20Set.osz"}));
    host.desk.fail_with = "Permission denied (os error 13)";
    EXPECT_EQ(
        shell_open(host, "osu://b/1", [] { return std::optional<std::string>("/x"); }).error(),
        "Permission denied (os error 13)");
}

TEST(DebugLog, FirstThreeHundredCodePointsBehindPage) {
    EXPECT_EQ(debug_line("hello"), "page: hello");
    EXPECT_EQ(debug_line(std::string(1000, 'x')), "page: " + std::string(300, 'x'));
    std::string emoji;
    for (int i = 0; i < 301; ++i) emoji += "\xF0\x9F\x94\x94";
    // Each emoji is one code point of four bytes. Of the 301, 300 stay, so the line has 6 bytes
    // for "page: " and 1200 for the text.
    EXPECT_EQ(debug_line(emoji).size(), 6u + 300u * 4u);
    // The two-byte letter is the 300th code point. It stays whole and "tail" goes; a cut after 300
    // bytes would have split it.
    std::string mixed = std::string(299, 'a') + "\xC5\xBC" + "tail";
    EXPECT_EQ(debug_line(mixed), "page: " + std::string(299, 'a') + "\xC5\xBC");
}

TEST(CursorLog, StampedLinesAppendedToTheLogFolder) {
    using namespace std::chrono;
    // The stamp is the time of day in seconds: 13 * 3600 + 5 * 60 + 7 = 47107, then the
    // milliseconds. The 20000 whole days drop out.
    const auto when = system_clock::time_point{} + days(20000) + hours(13) + minutes(5) +
                      seconds(7) + milliseconds(42);
    EXPECT_EQ(cursor_log_line(when, "page: hi"), "[47107.042] page: hi\n");
    EXPECT_EQ(cursor_log_line(system_clock::time_point{} + days(3), "x"), "[0.000] x\n");

    const auto dir = std::filesystem::temp_directory_path() /
                     ("shell-log-" + std::to_string(::getpid())) / "logs";
    // This removes the parent as well, so the first cursor_log has to create both folders.
    std::filesystem::remove_all(dir.parent_path());
    cursor_log(dir, "one", when);
    cursor_log(dir, "two", when + milliseconds(1));
    std::ifstream in(dir / "cursor-debug.log");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "[47107.042] one\n[47107.043] two\n");
    cursor_log(std::nullopt, "lost", when);  // nowhere to write: nothing happens
    std::filesystem::remove_all(dir.parent_path());
}

// Writers on several threads at once: every line arrives whole; a log that reached its limit
// moves to cursor-debug.log.1 and a new one begins, so it never grows without end.
TEST(CursorLog, ConcurrentLinesStayWholeAndTheLogIsBounded) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("shell-log-mt-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string long_text(5000, 'q');
    {
        std::vector<std::thread> writers;
        // The number t is captured by value, because the loop changes it while writers already
        // run. What is captured by reference outlives the join.
        for (int t = 0; t < 6; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i)
                    cursor_log(dir, std::to_string(t) + ":" + long_text);
            });
        for (auto& w : writers) w.join();
    }
    std::ifstream in(dir / "cursor-debug.log");
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        // Behind the stamp stand one digit, a colon and 5000 letters, 5002 characters in all. A
        // torn or mixed write would change the length or the letters.
        const auto text = line.substr(line.find("] ") + 2);
        ASSERT_EQ(text.size(), 2 + long_text.size()) << "a line was cut or mixed with another";
        ASSERT_EQ(text.substr(2), long_text);
    }
    // Six writers with 200 lines each give 1200. All are in one file, so the test needs a limit
    // above the roughly six million bytes they take.
    EXPECT_EQ(lines, 1200);

    // A log at the limit is moved aside before the next line.
    std::filesystem::resize_file(dir / "cursor-debug.log", CURSOR_LOG_LIMIT);
    cursor_log(dir, "fresh");
    EXPECT_EQ(std::filesystem::file_size(dir / "cursor-debug.log.1"), CURSOR_LOG_LIMIT);
    std::ifstream fresh(dir / "cursor-debug.log");
    std::getline(fresh, line);
    EXPECT_TRUE(line.ends_with("] fresh")) << line;
    // There is no second line: the new log begins with this one alone.
    EXPECT_FALSE(std::getline(fresh, line));
    std::filesystem::remove_all(dir);
}
