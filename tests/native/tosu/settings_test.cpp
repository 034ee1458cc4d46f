// tosu.json: typed reads of whatever the file holds, and one key stored without losing the rest.
#include "tosu/settings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "temp_folder.h"

using nlohmann::json;
using tosu_test::read_all;
using tosu_test::TempFolder;

namespace {

// The text of a tosu.json and what each typed read must make of it.
struct ReadCase {
    const char* file;  // nullptr: no file
    bool admin, close_with_app, started_by_app, task_current;
    std::optional<std::string> path;
};

TEST(TosuJson, TypedReadsOfWhatTheFileHolds) {
    // Missing, broken or non-object content reads like an empty object: admin and close_with_app
    // are then true, the other two false, and there is no path. A value of the wrong type falls
    // back the same way, so 0 does not switch close_with_app off and 1 does not set
    // started_by_app. For task_v the integer 2 counts, but 2.0, -2 and "2" do not.
    const std::vector<ReadCase> cases = {
        {nullptr, true, true, false, false, std::nullopt},
        {"not json", true, true, false, false, std::nullopt},
        {"\xff\xfe{}", true, true, false, false, std::nullopt},
        {"null", true, true, false, false, std::nullopt},
        {"[1,2]", true, true, false, false, std::nullopt},
        {R"({"admin":"no","close_with_app":0,"started_by_app":1})", true, true, false, false,
         std::nullopt},
        {R"({"admin":false,"close_with_app":false,"started_by_app":true,"task_v":2})", false, false,
         true, true, std::nullopt},
        {R"({"task_v":2.0})", true, true, false, false, std::nullopt},
        {R"({"task_v":-2})", true, true, false, false, std::nullopt},
        {R"({"task_v":"2"})", true, true, false, false, std::nullopt},
        {R"({"path":"C:\\tosu\\tosu.exe"})", true, true, false, false,
         std::string("C:\\tosu\\tosu.exe")},
        {R"({"path":7})", true, true, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const auto file = tosu::tosu_json_path(dir.path());
        ASSERT_TRUE(file);
        // With nullptr no file is written, which keeps "no file" apart from a file with bad text.
        if (c.file) dir.write("tosu.json", c.file);
        const auto s = tosu::read_tosu_json(file);
        const std::string what = c.file ? c.file : "(no file)";
        EXPECT_EQ(tosu::read_flag_default_true(s, "admin"), c.admin) << what;
        EXPECT_EQ(tosu::read_flag_default_true(s, "close_with_app"), c.close_with_app) << what;
        EXPECT_EQ(tosu::read_flag_default_false(s, "started_by_app"), c.started_by_app) << what;
        EXPECT_EQ(tosu::task_version_current(s), c.task_current) << what;
        EXPECT_EQ(tosu::read_text(s, "path"), c.path) << what;
    }
}

// after is the whole text of the file, so key order and spacing are part of what is checked.
struct SetCase {
    const char* before;  // nullptr: no file
    const char* key;
    json value;
    std::string after;
};

TEST(TosuJson, SettingOneKeyKeepsTheRestInOneSortedLine) {
    // Content that is not an object is replaced by a new one that holds just the key. In an object
    // the other keys survive, at each depth in byte order: "Admin" comes before "admin", the two
    // stay separate keys, and the inner b, a becomes a, b.
    const std::vector<SetCase> cases = {
        {nullptr, "admin", false, R"({"admin":false})"},
        {"null", "admin", true, R"({"admin":true})"},
        {"[1]", "admin", true, R"({"admin":true})"},
        {"garbage", "path", "C:\\t\\tosu.exe", R"({"path":"C:\\t\\tosu.exe"})"},
        {"{ \"zeta\" : [1, {\"b\":2, \"a\":1}],\n \"Admin\": 3, \"admin\": true }\n", "path", "p",
         R"({"Admin":3,"admin":true,"path":"p","zeta":[1,{"a":1,"b":2}]})"},
        {R"({"task_v":1})", "task_v", 2u, R"({"task_v":2})"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const auto file = tosu::tosu_json_path(dir.path());
        if (c.before) dir.write("tosu.json", c.before);
        EXPECT_TRUE(tosu::set_tosu_json(file, c.key, c.value));
        EXPECT_EQ(read_all(*file), c.after) << (c.before ? c.before : "(no file)");
    }
}

TEST(TosuJson, KeysStoredAtTheSameMomentAllSurvive) {
    TempFolder dir;
    const auto file = tosu::tosu_json_path(dir.path());
    std::vector<std::thread> threads;
    // Each store reads the file, changes one key and writes everything back. If two stores could
    // overlap, both would start from the same text and the later write would drop the other's key.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&, i] { (void)tosu::set_tosu_json(file, "k" + std::to_string(i), i); });
    // The threads use file by reference and must be done before it is read back.
    for (auto& t : threads) t.join();
    const auto s = tosu::read_tosu_json(file);
    // The stored values are 0 to 7, so the fallback -1 cannot pass for one of them.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.value("k" + std::to_string(i), -1), i);
}

TEST(TosuJson, AFailedWriteIsReportedAndNoFolderMeansNothingWritten) {
    TempFolder dir;
    // A folder in the file's place: the rename cannot replace it.
    std::filesystem::create_directories(dir.path() / "tosu.json");
    // A path is still given here, since the folder around it exists; the trouble shows first when
    // something is stored.
    const auto file = tosu::tosu_json_path(dir.path());
    EXPECT_FALSE(tosu::set_tosu_json(file, "admin", false));
    // Having no place to store counts as success, so a caller cannot tell it from a key that was
    // written.
    EXPECT_TRUE(tosu::set_tosu_json(std::nullopt, "admin", false));
    // A data folder that cannot be made (a file is in its way) gives no path.
    const auto blocker = dir.write("plain", "x");
    // blocker is a plain file, so no folder can be made below it.
    EXPECT_EQ(tosu::tosu_json_path(blocker / "sub"), std::nullopt);
    // An empty object rather than null, so the typed reads can give their defaults.
    EXPECT_EQ(tosu::read_tosu_json(std::nullopt), json::object());
}

TEST(TosuJson, DefaultFolderNeedsTheLocalDataFolder) {
    // The program's own folder is the local data folder plus "tosu"; without the former there is
    // nothing to build on.
    EXPECT_EQ(tosu::tosu_default_dir(std::filesystem::path("/l/app")).value(),
              std::filesystem::path("/l/app/tosu"));
    EXPECT_FALSE(tosu::tosu_default_dir(std::nullopt));
}

}  // namespace
