// The counter folder in tosu's static folder: ownership, install with a backup of a foreign
// folder, the page's key, and a removal that never follows links.
#include "tosu/counter_folder.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace fs = std::filesystem;
using tosu_test::read_all;
using tosu_test::TempFolder;

namespace {

TEST(CounterFolder, PageKeepsOnlyHexDigitsOfTheKey) {
    const auto page = tosu::counter_page_html("ab-12 Fz9");
    EXPECT_NE(page.find("const KEY = \"ab12F9\";"), std::string::npos);
    EXPECT_NE(tosu::counter_page_html("").find("const KEY = \"\";"), std::string::npos);
    EXPECT_NE(page.find("const PORTS = [24060,24061,24062,24063,24064,24065,24066,24067,24068,"
                        "24069];"),
              std::string::npos);
    EXPECT_TRUE(page.starts_with("<!doctype html>\n<!-- mireloquin-app-counter: written by"));
    EXPECT_EQ(page.find('\r'), std::string::npos);
    EXPECT_TRUE(page.ends_with("\n"));
    const auto meta = tosu::counter_metadata();
    EXPECT_TRUE(meta.starts_with("Name: Mireloquin\r\nAuthor: Mireloquin\r\nVersion: 1.0\r\n"));
    EXPECT_TRUE(meta.ends_with("do not edit it.\r\n"));
}

struct Case {
    const char* name;
    std::function<void(const TempFolder&)> before;  // under static/
    bool foreign;
    bool install_ok;
    bool backup;
    bool removed;  // by a removal before the install
};

TEST(CounterFolder, StatesInstallAndRemoval) {
    const std::vector<Case> cases = {
        {"absent", [](const TempFolder&) {}, false, true, false, false},
        {"foreign with files", [](const TempFolder& t) { t.write("static/mireloquin/x.js", "1"); },
         true, true, true, false},
        {"empty foreign",
         [](const TempFolder& t) { fs::create_directories(t.path() / "static/mireloquin"); }, true,
         true, false, false},
        {"ours with extras",
         [](const TempFolder& t) {
             t.write("static/mireloquin/metadata.txt", "x mireloquin-app-counter y");
             t.write("static/mireloquin/extra", "e");
         },
         false, true, false, true},
        {"plain file", [](const TempFolder& t) { t.write("static/mireloquin", "f"); }, true, false,
         false, false},
    };
    for (const auto& c : cases) {
        TempFolder t;
        c.before(t);
        const auto st = t.path() / "static";
        EXPECT_EQ(tosu::counter_folder_state(st), c.foreign) << c.name;
        EXPECT_FALSE(tosu::counter_page_current(st, "ab")) << c.name;
        {
            TempFolder copy;  // the removal on a copy of the same state
            c.before(copy);
            const auto r = tosu::remove_counter_folder(copy.path() / "static");
            ASSERT_TRUE(r) << c.name;
            EXPECT_EQ(r.value(), c.removed) << c.name;
            EXPECT_EQ(fs::exists(fs::symlink_status(copy.path() / "static/mireloquin")),
                      !c.removed && fs::exists(fs::symlink_status(t.path() / "static/mireloquin")))
                << c.name;
        }
        const auto r = tosu::install_counter_folder(st, "ab", 1700000000);
        ASSERT_EQ(static_cast<bool>(r), c.install_ok) << c.name;
        EXPECT_EQ(fs::exists(st / "mireloquin.backup-1700000000/x.js"), c.backup) << c.name;
        if (!c.install_ok) continue;
        EXPECT_TRUE(tosu::counter_page_current(st, "ab")) << c.name;
        EXPECT_FALSE(tosu::counter_page_current(st, "abc")) << c.name;
        EXPECT_FALSE(tosu::counter_folder_state(st)) << c.name;
        EXPECT_EQ(read_all(st / "mireloquin/metadata.txt"), tosu::counter_metadata());
        if (std::string(c.name) == "ours with extras") {
            EXPECT_EQ(read_all(st / "mireloquin/extra"), "e");
        }
        ASSERT_TRUE(tosu::remove_counter_folder(st).value()) << c.name;
        EXPECT_FALSE(fs::exists(st / "mireloquin")) << c.name;
    }
}

TEST(CounterFolder, RemovalNeverFollowsLinks) {
    TempFolder t;
    const auto keep = t.write("player/precious.txt", "keep");
    const auto st = t.path() / "static";
    ASSERT_TRUE(tosu::install_counter_folder(st, "ab", 1));
    fs::create_directory_symlink(t.path() / "player", st / "mireloquin/link");
    ASSERT_TRUE(tosu::remove_counter_folder(st).value());
    EXPECT_EQ(read_all(keep), "keep");
    // A link in the folder's own place is not ours: nothing is removed through it.
    t.write("player/metadata.txt", "mireloquin-app-counter");
    fs::create_directory_symlink(t.path() / "player", st / "mireloquin");
    EXPECT_FALSE(tosu::remove_counter_folder(st).value());
    EXPECT_EQ(read_all(keep), "keep");
}

}  // namespace
