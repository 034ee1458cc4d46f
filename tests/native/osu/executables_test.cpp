// The osu! executables: the installed osu!lazer and the osu! that receives links, from a process
// listing of this user and the default installations.
#include "osu/installations/executables.h"

#include <gtest/gtest.h>

#include "fakes/native/osu_folders.h"

namespace {

using namespace osu;
using fakes::EnvScope;
using fakes::TempFolder;
using fakes::write_file;
using platform::ProcessInfo;

// Gives current_osu_exe hand-made process lists and find_lazer_exe a remembered path, each with a
// chosen set of installed files in a temporary folder. Both tests walk a table of cases and
// rebuild the folder for each one, so that a case sees only its own files. The user id here is the
// one the process owners are compared with.
constexpr std::uint32_t ME = 1000;

// names and paths belong together by index: the path at position 1 is that of the name at position
// 1. The owner defaults to the current user, and std::nullopt stands for an owner that could not
// be found out.
ProcessInfo proc(std::uint32_t pid, std::vector<std::string> names, std::vector<std::string> paths,
                 std::optional<std::uint32_t> uid = ME) {
    ProcessInfo p;
    p.pid = pid;
    p.names = std::move(names);
    p.paths = std::move(paths);
    p.uid = uid;
    return p;
}

TEST(CurrentOsuExe, RunningClientOfThisUserThenTheTwoDefaultPlaces) {
    TempFolder t;
    const fs::path local = t / "local";
    const fs::path lazer_current = local / "osulazer" / "current" / "osu!.exe";
    const fs::path lazer_plain = local / "osulazer" / "osu!.exe";
    const fs::path stable_default = local / "osu!" / "osu!.exe";
    struct Case {
        std::string what;
        std::vector<ProcessInfo> processes;
        std::vector<fs::path> installed;
        std::optional<fs::path> want;
    };
    // Under Wine the match is names[1], so paths[1] is the answer and not the loader's path. The
    // first osu! of this user settles the search: when it has no path, process 12 is not tried and
    // only the default installs remain. An owner of 0 or an unknown one does not match 1000, so
    // such a process is passed over and the search goes on.
    const Case cases[] = {
        {"osu!lazer from a custom folder wins over the default install",
         {proc(10, {"bash"}, {"/bin/bash"}), proc(11, {"osu!.exe"}, {"/games/lazer/osu!.exe"})},
         {lazer_current},
         fs::path("/games/lazer/osu!.exe")},
        {"the name in capitals counts",
         {proc(11, {"OSU!.EXE"}, {"/g/OSU!.EXE"})},
         {},
         fs::path("/g/OSU!.EXE")},
        {"osu!lazer.exe counts",
         {proc(11, {"osu!lazer.exe"}, {"/g/osu!lazer.exe"})},
         {},
         fs::path("/g/osu!lazer.exe")},
        {"the first listed of two clients",
         {proc(11, {"osu!lazer.exe"}, {"/a/osu!lazer.exe"}),
          proc(12, {"osu!.exe"}, {"/b/osu!.exe"})},
         {},
         fs::path("/a/osu!lazer.exe")},
        {"a name under Wine's loader: its own path",
         {proc(11, {"wine64-preloader", "osu!.exe"},
               {"/usr/bin/wine64-preloader", "C:\\osu!\\osu!.exe"})},
         {},
         fs::path("C:\\osu!\\osu!.exe")},
        {"first osu! without a path: no later process, nothing installed",
         {proc(11, {"osu!.exe"}, {""}), proc(12, {"osu!.exe"}, {"/b/osu!.exe"})},
         {},
         std::nullopt},
        {"first osu! without a path: the default install",
         {proc(11, {"osu!.exe"}, {})},
         {stable_default},
         stable_default},
        {"another user's osu! is not taken",
         {proc(11, {"osu!.exe"}, {"/home/eve/osu!.exe"}, 0)},
         {stable_default},
         stable_default},
        {"an osu! whose owner is unknown is not taken",
         {proc(11, {"osu!.exe"}, {"/x/osu!.exe"}, std::nullopt),
          proc(12, {"osu!.exe"}, {"/mine/osu!.exe"})},
         {},
         fs::path("/mine/osu!.exe")},
        {"nothing runs: lazer current before stable",
         {},
         {stable_default, lazer_current},
         lazer_current},
        {"nothing runs, only lazer plain: none", {}, {lazer_plain}, std::nullopt},
        {"a near name is not osu!",
         {proc(11, {"osu!.exe.bak"}, {"/x/osu!.exe.bak"})},
         {stable_default},
         stable_default},
    };
    for (const auto& c : cases) {
        // Removes the installs of the previous case, which would otherwise answer for this one.
        fs::remove_all(local);
        for (const auto& p : c.installed) write_file(p, "exe");
        EXPECT_EQ(current_osu_exe(c.processes, ME, local), c.want) << c.what;
    }
    // With no process and no local folder there is no place left to look.
    EXPECT_EQ(current_osu_exe({}, ME, std::nullopt), std::nullopt);
}

TEST(FindLazerExe, RememberedPathThenCurrentThenPlain) {
    TempFolder t;
    const fs::path data = t / "data";
    const fs::path local = t / "local";
    // find_lazer_exe is given only the data folder and takes the default installs from
    // LOCALAPPDATA, so the variable has to point into the temporary folder.
    EnvScope env({{"LOCALAPPDATA", local.string()}});
    const fs::path current = local / "osulazer" / "current" / "osu!.exe";
    const fs::path plain = local / "osulazer" / "osu!.exe";
    const fs::path custom = t / "elsewhere" / "osu!.exe";
    struct Case {
        std::string what;
        std::optional<fs::path> remembered;
        std::vector<fs::path> present;
        std::optional<fs::path> want;
    };
    // In the second case custom is remembered but not in the list of present files, so the path is
    // on record while the file does not exist.
    const Case cases[] = {
        {"the remembered path", custom, {custom, current}, custom},
        {"a remembered path since deleted falls back", custom, {current}, current},
        {"current before plain", std::nullopt, {plain, current}, current},
        {"only plain (current_osu_exe does not take it)", std::nullopt, {plain}, plain},
        {"nothing", std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Clears the data folder along with the installs; a clients.json left from an earlier case
        // would still name a remembered path.
        fs::remove_all(t.path());
        fs::create_directories(t.path());
        for (const auto& p : c.present) write_file(p, "exe");
        // Without a remembered path no clients.json is written at all, so those cases also cover
        // the missing file.
        if (c.remembered)
            write_file(data / "clients.json", "{\"lazer\":\"" + c.remembered->string() + "\"}");
        EXPECT_EQ(find_lazer_exe(data), c.want) << c.what;
    }
}

}  // namespace
