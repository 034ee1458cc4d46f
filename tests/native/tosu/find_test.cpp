// Finding tosu: the remembered place first, then the first running tosu, then one level below
// each root in order; what the last two find is remembered.
#include "tosu/find.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "tosu/settings.h"

namespace fs = std::filesystem;
using tosu_test::TempFolder;

namespace {

// An empty path leaves paths empty, which gives a process whose name is known but whose place is
// not.
platform::ProcessInfo process(std::string name, std::string path) {
    platform::ProcessInfo p;
    p.names = {std::move(name)};
    if (!path.empty()) p.paths = {std::move(path)};
    return p;
}

// Runs the search on inputs a test sets up as plain fields. The lambdas in `in` read processes and
// roots when the search calls them, so a test may assign them at any point before find().
class FindTosu : public ::testing::Test {
  protected:
    std::optional<fs::path> find() { return tosu::find_tosu_exe(json, in); }
    // Reads tosu.json back from disk, so it shows what the search stored rather than what it
    // returned.
    std::optional<std::string> remembered() {
        return tosu::read_text(tosu::read_tosu_json(json), "path");
    }
    TempFolder data, home;
    // Built from data, so it has to stay declared after it: members are initialised in the order
    // they are declared.
    std::optional<fs::path> json = tosu::tosu_json_path(data.path() / "app");
    std::vector<platform::ProcessInfo> processes;
    std::vector<fs::path> roots;
    int process_reads = 0;
    tosu::FindInputs in{[this] {
                            ++process_reads;
                            return processes;
                        },
                        [this] { return roots; }};
};

TEST_F(FindTosu, RememberedPlaceEndsTheSearchWithoutAProcessList) {
    // The file has to exist: a remembered path with nothing behind it is passed over, as the next
    // test shows.
    const auto exe = home.write("anywhere/tosu.exe", "");
    ASSERT_TRUE(tosu::set_tosu_json(json, "path", exe.string()));
    // This process would give another answer if the list were read, so it proves the order
    // together with the zero count below.
    processes = {process("tosu.exe", "/elsewhere/tosu.exe")};
    EXPECT_EQ(find(), exe);
    EXPECT_EQ(process_reads, 0);
}

TEST_F(FindTosu, RunningTosuOutsideEveryRootIsFoundAndRemembered) {
    // Nothing is written at this path, so the search has to go on, and its result must replace the
    // stale entry.
    ASSERT_TRUE(tosu::set_tosu_json(json, "path", (home.path() / "gone/tosu.exe").string()));
    // bash is skipped, TOSU.EXE matches in spite of its case, and /second/tosu loses because it
    // comes later in the list. The test creates none of these files: the path is taken as the
    // process reports it.
    processes = {process("bash", "/bin/bash"), process("TOSU.EXE", "/opt/x/TOSU.EXE"),
                 process("tosu", "/second/tosu")};
    EXPECT_EQ(find(), fs::path("/opt/x/TOSU.EXE"));
    EXPECT_EQ(remembered(), "/opt/x/TOSU.EXE");
}

TEST_F(FindTosu, FirstRunningTosuWithoutAPathEndsTheProcessStep) {
    // The first match has no path, and the second is not tried in its place, so the answer has to
    // come from the roots.
    processes = {process("tosu", ""), process("tosu", "/second/tosu")};
    roots = {home.path()};
    const auto exe = home.write("tosu/tosu", "");
    EXPECT_EQ(find(), exe);
}

TEST_F(FindTosu, FolderSearchLooksOneLevelBelowEachRootInOrder) {
    struct Case {
        std::vector<std::string> files;  // under home
        std::vector<std::string> roots;  // under home
        std::optional<std::string> found;
    };
    // A folder counts when its name begins with tosu in either case, so my-tosu fails. deep/tosu
    // lies two levels down and a tosu.exe directly in the root lies too high. In the last row the
    // missing root is skipped and b wins over a by its place in the list, not by name.
    const std::vector<Case> cases = {
        {{"Tosu-latest/tosu.exe"}, {"."}, "Tosu-latest/tosu.exe"},
        {{"TOSU_new/tosu"}, {"."}, "TOSU_new/tosu"},
        {{"my-tosu/tosu.exe", "deep/tosu/tosu.exe", "tosu.exe"}, {"."}, std::nullopt},
        {{"tosuA/readme"}, {"."}, std::nullopt},
        {{"b/tosu/tosu.exe", "a/tosu/tosu.exe"}, {"missing", "b", "a"}, "b/tosu/tosu.exe"},
    };
    for (const auto& c : cases) {
        TempFolder h;
        for (const auto& f : c.files) h.write(f, "");
        roots.clear();
        for (const auto& r : c.roots) roots.push_back(h.path() / r);
        // Without a tosu.json no row can be answered by a place that an earlier row remembered.
        const auto got = tosu::find_tosu_exe(std::nullopt, in);
        if (c.found) {
            ASSERT_TRUE(got) << *c.found;
            // The root "." leaves a dot inside the found path, so both sides are normalised before
            // they are compared.
            EXPECT_EQ(fs::weakly_canonical(*got), fs::weakly_canonical(h.path() / *c.found));
        } else {
            EXPECT_EQ(got, std::nullopt) << c.files.front();
        }
    }
}

TEST_F(FindTosu, NothingFoundLeavesTosuJsonAlone) {
    roots = {home.path()};
    EXPECT_EQ(find(), std::nullopt);
    EXPECT_FALSE(fs::exists(*json));
}

TEST(TosuRoots, DrivesThenThreeFoldersEach) {
    // Two drives, then Downloads, Desktop and the folder itself for each folder that is present: 2
    // + 2 * 3 = 8 entries. The empty one adds none.
    const auto roots =
        tosu::search_roots({"/", "/mnt/d"}, {fs::path("/home/p"), std::nullopt, fs::path("/opt")});
    const std::vector<fs::path> want = {
        "/",       "/mnt/d",         "/home/p/Downloads", "/home/p/Desktop",
        "/home/p", "/opt/Downloads", "/opt/Desktop",      "/opt"};
    EXPECT_EQ(roots, want);
}

TEST(TosuSetPath, AcceptsTosuOrItsFolderOnly) {
    TempFolder t;
    const auto exe = t.write("tosu/tosu.exe", "");
    const auto here = t.write("linux/tosu", "");
    t.write("other/notes.txt", "");
    const auto dir = t.path().string();
    struct Case {
        std::string text;
        std::optional<fs::path> accepted;
    };
    // A folder stands for the tosu.exe or tosu inside it, and spaces, a line break and quotes
    // around the text are dropped. notes.txt exists but has the wrong name, and nowhere/tosu.exe
    // has the right name but does not exist, so both are refused.
    const std::vector<Case> cases = {
        {dir + "/tosu", exe},
        {dir + "/tosu/", t.path() / "tosu/" / "tosu.exe"},
        {"  \"" + dir + "/tosu/tosu.exe\" \n", exe},
        {dir + "/linux", here},
        {dir + "/tosu/TOSU.EXE", std::nullopt},  // not there (names are case-sensitive here)
        {dir + "/other/notes.txt", std::nullopt},
        {dir + "/other", std::nullopt},
        {dir + "/nowhere/tosu.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = tosu::accept_tosu_path(c.text);
        if (c.accepted) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(r.value(), *c.accepted);
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(),
                      "that isn't tosu.exe \u2014 give the path of tosu.exe (or its folder)");
        }
    }
}

}  // namespace
