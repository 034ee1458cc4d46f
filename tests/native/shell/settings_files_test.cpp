// app.json and perf.json: what is read, what is written, and what a failed write answers.
#include "shell/settings_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "shell/hub_window.h"
#include "shell/shared_state.h"

using namespace shell;
namespace fs = std::filesystem;

namespace {

// Checks the two setting files on a real disk. Each test gets its own empty folder, puts the text
// it needs there, calls the shell's getters or setters and compares the bytes left behind. The
// process-wide flags outlive a single test, so they are reset before each one. Failed writes are
// provoked by real obstacles, such as a folder where a file belongs, so the error texts come from
// the system.
class SettingsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_process_flags();
        // The process id and the test's name keep test programs that run side by side out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("shell-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Owner access comes back first, because the entries of a folder without write permission
    // cannot be removed.
    void TearDown() override {
        ::chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }
    void put(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string get(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
};

TEST_F(SettingsFiles, SmoothIsFalseOnlyForAnObjectWithSmoothFalse) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"smooth":false})", false},
        {R"({"smooth":false,"other":1})", false},
        {R"({"smooth":true})", true},
        {R"({"smooth":"false"})", true},
        {R"({"smooth":0})", true},
        {R"([{"smooth":false}])", true},
        {"", true},
        {"{not json", true},
        {"{}", true},
    };
    for (const auto& [text, want] : cases) {
        // The mode is off only for the boolean false inside an object; the string "false", the
        // number 0 and an array around the object read as true.
        put("perf.json", text);
        EXPECT_EQ(smooth_mode_get(dir), want) << text;
    }
    fs::remove(dir / "perf.json");
    EXPECT_TRUE(smooth_mode_get(dir));
    EXPECT_TRUE(smooth_mode_get(std::nullopt));
}

TEST_F(SettingsFiles, SmoothSetWritesTheOneMemberAndCreatesTheFolder) {
    put("perf.json", R"({"smooth":false,"other":1})");
    ASSERT_TRUE(smooth_mode_set(dir, true));
    // The whole file is replaced, so "other" is gone, unlike in app.json, where other members are
    // kept.
    EXPECT_EQ(get("perf.json"), R"({"smooth":true})");
    const fs::path fresh = dir / "new" / "deeper";
    ASSERT_TRUE(smooth_mode_set(fresh, false));
    std::ifstream in(fresh / "perf.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, R"({"smooth":false})");
    EXPECT_TRUE(smooth_mode_set(std::nullopt, false));  // nowhere to write: nothing to do
}

TEST_F(SettingsFiles, TaskbarSetKeepsOtherMembersSortedAndCompact) {
    // Each row holds the text before, the value set and the exact bytes after. Keys are sorted at
    // each depth, text that is no object is dropped, and an escaped letter comes out as its two
    // UTF-8 bytes.
    const std::vector<std::tuple<std::string, bool, std::string>> cases = {
        {R"({"zoom": 2, "alpha": "a"})", false, R"({"alpha":"a","taskbar":false,"zoom":2})"},
        {R"({"taskbar": "yes"})", true, R"({"taskbar":true})"},
        {R"([1,2])", true, R"({"taskbar":true})"},
        {"not json", false, R"({"taskbar":false})"},
        {"", true, R"({"taskbar":true})"},
        {R"({"b":{"y":1,"x":[1,"\u00e9"]}})", true,
         "{\"b\":{\"x\":[1,\"\xC3\xA9\"],\"y\":1},\"taskbar\":true}"},
    };
    for (const auto& [before, on, after] : cases) {
        put("app.json", before);
        ASSERT_TRUE(taskbar_keep_set(dir, on));
        EXPECT_EQ(get("app.json"), after) << before;
        EXPECT_EQ(taskbar_keep().load(), on);
    }
}

TEST_F(SettingsFiles, AFailedWriteIsReportedAndTheFlagStillChanges) {
    // A folder where the file should be: nothing can be renamed over it.
    fs::create_directories(dir / "app.json");
    fs::create_directories(dir / "perf.json");
    const auto taskbar = taskbar_keep_set(dir, false);
    ASSERT_FALSE(taskbar);
    EXPECT_EQ(taskbar.error(), "The setting could not be saved: Is a directory (os error 21)");
    EXPECT_FALSE(taskbar_keep().load());
    const auto smooth = smooth_mode_set(dir, false);
    ASSERT_FALSE(smooth);
    EXPECT_EQ(smooth.error(), "The setting could not be saved: Is a directory (os error 21)");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

    // A file where the data folder should be: the folder cannot be made.
    put("blocker", "x");
    const auto nested = smooth_mode_set(dir / "blocker" / "data", true);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error(), "The setting could not be saved: Not a directory (os error 20)");
    EXPECT_FALSE(taskbar_keep_set(dir / "blocker" / "data", true));
    // The flag was false after the first failure, so true shows that this failed write changed it
    // too.
    EXPECT_TRUE(taskbar_keep().load());
}

}  // namespace
