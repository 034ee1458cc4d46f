// tosu.env: the line rules, the allow-list edit before tosu starts and tosu's static folder.
#include "tosu/env.h"

#include <gtest/gtest.h>

#include <vector>

#include "temp_folder.h"

using tosu_test::read_all;
using tosu_test::TempFolder;

namespace {

constexpr std::string_view HOST = "mireloquin.localhost";
// ALLOW and DASH are the complete lines that the edit adds when a file has no such setting.
const std::string ALLOW = "ALLOWED_IPS=127.0.0.1,localhost,absolute,mireloquin.localhost";
const std::string DASH = "OPEN_DASHBOARD_ON_STARTUP=false";

// `changed` is both the expected return value and whether a backup must exist.
struct EditCase {
    std::string before;
    std::string after;  // what tosu.env holds afterwards
    bool changed;
};

TEST(TosuEnv, AllowListAndDashboardEdit) {
    const std::vector<EditCase> cases = {
        // LF-only file, no final line end: CRLF throughout and one final end.
        {"A=1\nB=2", "A=1\r\nB=2\r\n" + ALLOW + "\r\n" + DASH + "\r\n", true},
        // Blank lines stay; one final end is not doubled.
        {"A=1\n\nB=2\n", "A=1\r\n\r\nB=2\r\n" + ALLOW + "\r\n" + DASH + "\r\n", true},
        {"", ALLOW + "\r\n" + DASH + "\r\n", true},
        {"ALLOWED_IPS=127.0.0.1,localhost\n" + DASH + "\n",
         "ALLOWED_IPS=127.0.0.1,localhost,mireloquin.localhost\r\n" + DASH + "\r\n", true},
        // Two allow-lists: both extended, trailing blanks kept before the comma.
        {"ALLOWED_IPS=a \n  ALLOWED_IPS=b\n" + DASH,
         "ALLOWED_IPS=a ,mireloquin.localhost\r\n  ALLOWED_IPS=b,mireloquin.localhost\r\n" + DASH +
             "\r\n",
         true},
        // A blank before "=" and a comment sign make no setting line.
        {"ALLOWED_IPS =x\n#ALLOWED_IPS=y\n" + DASH,
         "ALLOWED_IPS =x\r\n#ALLOWED_IPS=y\r\n" + DASH + "\r\n" + ALLOW + "\r\n", true},
        {"OPEN_DASHBOARD_ON_STARTUP=true\n" + ALLOW, DASH + "\r\n" + ALLOW + "\r\n", true},
        // Already right (blanks around the dashboard line stay): nothing written.
        {"  " + DASH + " \r\n" + ALLOW + "\r\n", "  " + DASH + " \r\n" + ALLOW + "\r\n", false},
        {DASH + "\n" + ALLOW, DASH + "\n" + ALLOW, false},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const auto exe = dir.write("tosu.exe", "");
        dir.write("tosu.env", c.before);
        // The program file can be empty, since its path only tells which folder holds tosu.env.
        EXPECT_EQ(tosu::write_tosu_env(exe, HOST), c.changed) << c.before;
        EXPECT_EQ(read_all(dir.path() / "tosu.env"), c.after) << c.before;
        // The backup holds the old text byte for byte, with its own line ends, and is made only
        // when the file is rewritten.
        const auto backup = dir.path() / tosu::ENV_BACKUP_NAME;
        if (c.changed)
            EXPECT_EQ(read_all(backup), c.before) << c.before;
        else
            EXPECT_FALSE(std::filesystem::exists(backup)) << c.before;
    }
}

TEST(TosuEnv, SecondRewriteChangesNothingAndKeepsTheBackup) {
    TempFolder dir;
    const auto exe = dir.write("tosu.exe", "");
    dir.write("tosu.env", "ALLOWED_IPS=127.0.0.1,localhost\n");
    EXPECT_TRUE(tosu::write_tosu_env(exe, HOST));
    const auto first = read_all(dir.path() / "tosu.env");
    // The host is in the list by now, so the second call finds nothing to edit. The backup must
    // still hold the player's first text and not the result of the first edit.
    EXPECT_FALSE(tosu::write_tosu_env(exe, HOST));
    EXPECT_EQ(read_all(dir.path() / "tosu.env"), first);
    EXPECT_EQ(read_all(dir.path() / tosu::ENV_BACKUP_NAME), "ALLOWED_IPS=127.0.0.1,localhost\n");
}

TEST(TosuEnv, NoFileOrNotUtf8OrAFailedWriteIsNoRewrite) {
    TempFolder dir;
    const auto exe = dir.write("tosu.exe", "");
    // A missing tosu.env is not created; the edit works only on a file that is already there.
    EXPECT_FALSE(tosu::write_tosu_env(exe, HOST));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tosu.env"));
    // The byte 0xFF cannot occur in UTF-8, so the file must be left exactly as it is.
    dir.write("tosu.env", "A=\xff\n");
    EXPECT_FALSE(tosu::write_tosu_env(exe, HOST));
    EXPECT_EQ(read_all(dir.path() / "tosu.env"), "A=\xff\n");
    EXPECT_FALSE(tosu::write_tosu_env("tosu.exe", HOST));  // no folder
    // Root is not bound by permission bits, so the write would not fail for it and this part is
    // skipped.
    if (::geteuid() != 0) {
        dir.write("tosu.env", "A=1\n");
        // Without write permission on the folder its files can still be read, but no new file can
        // be created there. The call has to report no change and leave the text alone.
        std::filesystem::permissions(
            dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(tosu::write_tosu_env(exe, HOST));
        // The permissions come back before the folder's cleanup, which has to delete files in it.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
        EXPECT_EQ(read_all(dir.path() / "tosu.env"), "A=1\n");
    }
}

TEST(TosuEnv, ValueAndSetFollowTheLineRules) {
    struct ValueCase {
        // No value means that there is no such setting, while an empty string means a setting with
        // nothing after the "=".
        std::string text, key;
        std::optional<std::string> value;
    };
    // The first of several lines wins and keys are case-sensitive. Blanks may stand before the key
    // but not between key and "=". Blanks around the value and its quotes are dropped.
    const std::vector<ValueCase> values = {
        {"K=1\nK=2\n", "K", "1"},
        {"  K = x\n", "K", std::nullopt},
        {"\tK=  \"quoted value\"  \r\n", "K", "quoted value"},
        {"K=\n", "K", ""},
        {"k=1\n", "K", std::nullopt},
        {"A=1\rK=2\n", "K", std::nullopt},  // a lone carriage return is text
    };
    for (const auto& c : values) EXPECT_EQ(tosu::env_value(c.text, c.key), c.value) << c.text;

    struct SetCase {
        std::string text, after;
        bool changed;
    };
    // Setting a value rewrites each line of that key, so K=1 and K=2 both become K=v. One CRLF in
    // the text makes all line ends CRLF, otherwise they are line feeds. A line that already has
    // the value keeps its blanks and counts as no change.
    const std::vector<SetCase> sets = {
        {"", "K=v\n", true},
        {"A=1\nK=1\nK=2", "A=1\nK=v\nK=v\n", true},
        {"A=1\r\nK=1\n", "A=1\r\nK=v\r\n", true},
        {"  K=v  \n", "  K=v  \n", false},
        {"A=1", "A=1\nK=v\n", true},
    };
    for (const auto& c : sets) {
        const auto e = tosu::env_set(c.text, "K", "v");
        EXPECT_EQ(e.text, c.after) << c.text;
        EXPECT_EQ(e.changed, c.changed) << c.text;
    }
}

TEST(TosuEnv, StaticFolder) {
    const std::filesystem::path dir = "/games/tosu";
    // An empty setting counts as none and gives the default. The "./" belongs in the expected
    // path, because paths compare part by part and "./static" is not equal to "static".
    EXPECT_EQ(tosu::tosu_static_value("", dir), dir / "./static");
    EXPECT_EQ(tosu::tosu_static_value("STATIC_FOLDER_PATH=\n", dir), dir / "./static");
    EXPECT_EQ(tosu::tosu_static_value("STATIC_FOLDER_PATH=counters\n", dir), dir / "counters");
    // The quotes are removed first, and a full path then stands on its own instead of being joined
    // to tosu's folder.
    EXPECT_EQ(tosu::tosu_static_value("STATIC_FOLDER_PATH=\"/srv/static\"\n", dir),
              std::filesystem::path("/srv/static"));
    TempFolder t;
    const auto exe = t.write("tosu", "");
    t.write("tosu.env", "STATIC_FOLDER_PATH=./s\n");
    // Goes from the program's path to the tosu.env beside it, and returns the static folder
    // together with the text it was read from.
    const auto f = tosu::tosu_folders(exe);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->static_dir, t.path() / "./s");
    EXPECT_EQ(f->env_text, "STATIC_FOLDER_PATH=./s\n");
}

}  // namespace
