// The scheduled task's texts and the decision to register it, with a recording scheduler.
#include "tosu/task.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "tosu/settings.h"

namespace fs = std::filesystem;
using tosu_test::TempFolder;

namespace {

TEST(TosuTask, EncodedCommandIsUtf16LittleEndianBase64) {
    // "abc" becomes 6 bytes, two for each letter, and so 8 characters without padding; "ab"
    // becomes 4 bytes and needs two equals signs. The last text is a single character of four
    // UTF-8 bytes that lies outside the 16-bit range, so it takes a surrogate pair, again 4 bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"abc", "YQBiAGMA"},
        {"ab", "YQBiAA=="},
        {"\xF0\x9F\x98\x80",
         "Pdg"
         "A3g=="},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(tosu::base64_encode(text), want) << text;
}

TEST(TosuTask, ScriptsCarryQuotesDoubled) {
    // Inside single quotes PowerShell reads two quotes as one, so it's has to become it''s at each
    // place the path is used. The script first stops a running tosu, then ends early if the marker
    // is there, and otherwise waits 700 ms and starts tosu from its folder.
    const auto script = tosu::tosu_task_script("/g/it's tosu/tosu.exe", "/l/tosu.stop");
    EXPECT_EQ(script,
              "Get-Process tosu,tosu-ingame-overlay -ErrorAction SilentlyContinue | Stop-Process "
              "-Force -ErrorAction SilentlyContinue; if (Test-Path -LiteralPath '/l/tosu.stop') "
              "{ Remove-Item -LiteralPath '/l/tosu.stop' -Force -ErrorAction SilentlyContinue; "
              "exit }; Start-Sleep -Milliseconds 700; Set-Location -LiteralPath '/g/it''s tosu'; "
              "& '/g/it''s tosu/tosu.exe'");
    // The argument brings quotes of its own, which are doubled in the same way when it is placed
    // inside the registration script.
    const auto reg = tosu::task_registration_script("x 'y'", "/g/it's tosu");
    EXPECT_NE(reg.find("-Argument 'x ''y''' -WorkingDirectory '/g/it''s tosu';"),
              std::string::npos);
    EXPECT_NE(reg.find("Register-ScheduledTask -TaskName 'mireloquin-tosu' -Action $a"),
              std::string::npos);
    // The script travels in encoded form, so none of its quotes can clash with those of the outer
    // command. The last argument is the same text the first test expects for "abc".
    EXPECT_EQ(tosu::task_elevation_command("abc"),
              "Start-Process powershell -Verb RunAs -WindowStyle Hidden -Wait -ArgumentList "
              "'-NoProfile','-WindowStyle','Hidden','-EncodedCommand','YQBiAGMA'");
}

// A scheduler in memory. Elevating sets exists to registers, so a query made afterwards sees
// whether the registration took hold.
class Recording final : public tosu::Scheduler {
  public:
    bool run_schtasks(std::string_view a, std::string_view b, std::string_view c) override {
        calls.push_back(std::string(a) + " " + std::string(b) + " " + std::string(c));
        return exists;
    }
    void run_elevated_powershell(const std::string&) override {
        calls.push_back("elevate");
        exists = registers;
    }
    // Leaves no line in calls, so the expected lists do not show when the XML is read.
    std::optional<std::string> query_xml() override { return xml; }
    std::vector<std::string> calls;
    bool exists = false, registers = true;
    std::optional<std::string> xml;
};

TEST(TosuTask, RegistersOnceWhenMissingMovedOrOld) {
    // The same kind of text with a zero byte after each letter, as UTF-16 little endian has it. A
    // plain byte search for conhost.exe would miss it in this form.
    std::string utf16;
    for (char c : std::string("<Command>conhost.exe</Command>")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    // result is the answer of the call; stored says whether this call wrote the exe and the task
    // version to tosu.json.
    struct Case {
        const char* name;
        std::string before;
        bool exists;
        std::optional<std::string> xml;
        std::vector<std::string> calls;
        bool result;
        bool stored;
    };
    const std::string q = "/query /tn mireloquin-tosu";
    // When path, version and task all fit, one query is enough. An old version or another path
    // leads to a prompt and a second query to see whether the task is there. In the last row the
    // task exists afterwards but its XML does not name conhost, so the answer is true while
    // nothing is stored.
    const std::vector<Case> cases = {
        {"current",
         R"({"task_exe":"/t/tosu.exe","task_v":2})",
         true,
         std::nullopt,
         {q},
         true,
         false},
        {"old form",
         R"({"task_exe":"/t/tosu.exe","task_v":1})",
         true,
         utf16,
         {q, "elevate", q},
         true,
         true},
        {"moved",
         R"({"task_exe":"/old/tosu.exe","task_v":2})",
         true,
         std::string("conhost.exe"),
         {q, "elevate", q},
         true,
         true},
        {"xml without conhost", "{}", false, std::string("<x/>"), {q, "elevate", q}, true, false},
    };
    for (const auto& c : cases) {
        TempFolder d;
        const auto json = tosu::tosu_json_path(d.path());
        d.write("tosu.json", c.before);
        Recording s;
        s.exists = c.exists;
        s.xml = c.xml;
        // Carries the fact that a prompt was made from one call to the next, so each row needs its
        // own.
        std::atomic<bool> tried{false};
        EXPECT_EQ(tosu::ensure_tosu_task(s, tried, json, "/t/tosu.exe", d.path() / "tosu.stop"),
                  c.result)
            << c.name;
        EXPECT_EQ(s.calls, c.calls) << c.name;
        const auto after = tosu::read_tosu_json(json);
        // "current" stores nothing, but its file held the right values from the start, so it is
        // expected to match as well.
        EXPECT_EQ(after.value("task_exe", "") == "/t/tosu.exe" && tosu::task_version_current(after),
                  c.stored || std::string(c.name) == "current")
            << c.name;
        // A second call in the same run never prompts again.
        s.calls.clear();
        // The task is now gone and the path is new, which alone would call for a prompt. The row
        // "current" has not used its one prompt yet and gets it here; the other rows have, so they
        // count 0.
        s.exists = false;
        (void)tosu::ensure_tosu_task(s, tried, json, "/x/tosu.exe", d.path() / "tosu.stop");
        EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "elevate"),
                  std::string(c.name) == "current" ? 1 : 0)
            << c.name;
    }
}

TEST(TosuTask, ThisSystemHasNoScheduler) {
    std::atomic<bool> tried{false};
    // Passes no tosu.json at all, so the false does not depend on any stored setting.
    EXPECT_FALSE(tosu::ensure_tosu_task(tosu::machine_scheduler(), tried, std::nullopt, "/t/tosu",
                                        fs::path("/l/tosu.stop")));
}

}  // namespace
