/*
 * Tests the settings that are read from a JSON file and from the environment at startup. Each file
 * case writes its content to a temporary file and passes the path to both readers, which must fall
 * back to their defaults on anything but a JSON boolean. The environment cases check the text rule
 * on plain values first and then through the real variable.
 */
#include "config/startup_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The process id in the folder name keeps parallel test processes apart.
fs::path temp_file(const std::string& name, const std::optional<std::string>& content) {
    fs::path dir = fs::temp_directory_path() / ("startup-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path p = dir / name;
    // The cases reuse one file name, so the previous content must go first; otherwise the "no
    // file" case would read what an earlier case left.
    fs::remove(p);
    // The temporary stream closes at the end of this statement, so the content is on file before a
    // reader opens it. An empty string still creates a file; only nullopt does not.
    if (content) std::ofstream(p, std::ios::binary) << *content;
    return p;
}

struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    // Three outcomes: true, false, or nullopt when the file does not settle it. The smooth setting
    // has no such third state and falls back to true.
    std::optional<bool> taskbar;
    bool smooth;
};

const Case cases[] = {
    {"taskbar false", R"({"taskbar": false})", false, true},
    {"taskbar true", R"({"taskbar": true})", true, true},
    {"taskbar as a string", R"({"taskbar": "false"})", std::nullopt, true},
    {"taskbar as a number", R"({"taskbar": 0})", std::nullopt, true},
    {"top-level array", R"([{"taskbar": false}])", std::nullopt, true},
    {"empty file", "", std::nullopt, true},
    {"no file", std::nullopt, std::nullopt, true},
    {"broken JSON", R"({"taskbar": false)", std::nullopt, true},
    {"smooth false", R"({"smooth": false})", std::nullopt, false},
    {"smooth true", R"({"smooth": true})", std::nullopt, true},
    {"smooth as a string", R"({"smooth": "false"})", std::nullopt, true},
    {"smooth null", R"({"smooth": null})", std::nullopt, true},
    {"both", R"({"smooth": false, "taskbar": false})", false, false},
};

TEST(StartupSettings, TaskbarAndSmoothOnlyFromJsonBooleans) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path p = temp_file("settings.json", c.content);
        EXPECT_EQ(config::read_taskbar_setting(p), c.taskbar);
        EXPECT_EQ(config::read_smooth_setting(p), c.smooth);
    }
}

TEST(StartupSettings, NoDataFolderMeansSmooth) { EXPECT_TRUE(config::read_smooth_setting(std::nullopt)); }

TEST(StartupSettings, AFolderInPlaceOfTheFileIsIgnored) {
    // Used here only to get a path with nothing at it, where the folder can then be created.
    fs::path dir = temp_file("folder.json", std::nullopt);
    fs::create_directories(dir);
    EXPECT_EQ(config::read_taskbar_setting(dir), std::nullopt);
    EXPECT_TRUE(config::read_smooth_setting(dir));
}

// Only a null pointer counts as unset; an empty value is set. Text that is not valid UTF-8 counts
// as not set, which includes a sequence cut short, as in "a\xC3".
TEST(OverlayAlways, SetWhenTheValueIsUnicodeTextEvenEmpty) {
    struct V {
        const char* value;
        bool set;
    } values[] = {
        {nullptr, false},        {"", true},           {"1", true},           {"ja \xC5\xBC\xC3\xB3\xC5\x82w", true},
        {"\xF0\x9F\x8E\xB5", true}, {"\xFF", false},   {"a\xC3", false},      {"\xC0\xAF", false},  // overlong "/"
        {"\xED\xA0\x80", false},  // a lone surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
    };
    for (const V& v : values) EXPECT_EQ(config::overlay_always_value(v.value), v.set) << (v.value ? v.value : "(unset)");
}

// Changes the environment of the whole process, so the variable is removed at both ends to leave
// nothing for other tests.
TEST(OverlayAlways, ReadsTheEnvironment) {
    ::unsetenv("OSU_OVERLAY_ALWAYS");
    EXPECT_FALSE(config::overlay_always_from_env());
    ::setenv("OSU_OVERLAY_ALWAYS", "", 1);
    EXPECT_TRUE(config::overlay_always_from_env());
    ::unsetenv("OSU_OVERLAY_ALWAYS");
}

TEST(BrowserArguments, AreTheTextSmoothModeSets) {
    EXPECT_EQ(config::BROWSER_ARGS.size(), 229u);
    EXPECT_EQ(config::BROWSER_ARGS_VARIABLE.size(), 37u);
    // Checks the initial value, so it holds only while nothing earlier in the same process has
    // cleared the flag.
    EXPECT_TRUE(config::TASKBAR_KEEP.load());
}

}  // namespace
