// The osu! clients: clients.json as the overlay loop writes it and the finders read it,
// osu!stable's executable, osu!lazer's data folder, starting a client and osu!lazer's scaling.
#include "osu/installations/clients.h"

#include <gtest/gtest.h>

#include "fakes/native/osu_folders.h"
#include "osu/installations/lazer_scaling.h"

namespace {

using namespace osu;
using fakes::EnvScope;
using fakes::read_all;
using fakes::TempFolder;
using fakes::write_file;

// These tests cover finding, remembering and starting the two osu! clients, and reading
// osu!lazer's scaling. remember_client writes clients.json, which the readers and find_stable_exe
// take paths from; launch_osu then turns a found path into a start request. The surroundings are
// replaced: folders are temporary, environment variables point into them, and registry queries,
// finders and the program starter are passed in as functions that can record their calls. So the
// order of the searches is checked along with their results, and no client is really started.
TEST(ClientsJson, RememberWritesOneCompactLineInKeyOrderKeepingOtherKeys) {
    TempFolder t;
    // The folder is not created here, and the loop removes it before each row, so remember_client
    // has to make it.
    const auto data = t / "data";
    struct Case {
        std::string what;
        std::optional<std::string> before;
        std::string path;
        bool stable;
        std::string after;
    };
    // Contents that are not a JSON object are dropped and a new object is started; in an object,
    // foreign keys such as zz survive. The byte 0xff is no UTF-8 and is written as the replacement
    // character, EF BF BD, so the file stays valid JSON.
    const Case cases[] = {
        {"no file yet", std::nullopt, "/g/osu!/osu!.exe", true,
         R"({"last":"stable","stable":"/g/osu!/osu!.exe"})"},
        {"lazer over a stable entry and a foreign key", R"({"stable":"/s.exe","zz":[1,2]})",
         "/g/osulazer/osu!.exe", false,
         R"({"last":"lazer","lazer":"/g/osulazer/osu!.exe","stable":"/s.exe","zz":[1,2]})"},
        {"null", "null", "/a", false, R"({"last":"lazer","lazer":"/a"})"},
        {"not JSON", "{{", "/a", true, R"({"last":"stable","stable":"/a"})"},
        {"an array", "[1]", "/a", true, R"({"last":"stable","stable":"/a"})"},
        {"not UTF-8 path bytes", std::nullopt, "/g/\xff.exe", true,
         "{\"last\":\"stable\",\"stable\":\"/g/\xef\xbf\xbd.exe\"}"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(data);
        if (c.before) write_file(data / "clients.json", *c.before);
        remember_client(data, c.path, c.stable);
        EXPECT_EQ(read_all(data / "clients.json"), c.after) << c.what;
    }
    remember_client(std::nullopt, "/x", true);  // no folder: nothing, no throw
}

// The two readers differ: the path must name an existing file, while the last client is handed
// back as it stands, even "LAZER?".
TEST(ClientsJson, ReadersTakeOnlyStringsThatNameSomething) {
    TempFolder t;
    const auto data = t / "data";
    // The path reader looks at the disk, so the good row needs a real file.
    write_file(t / "there.exe", "x");
    const std::string there = (t / "there.exe").string();
    struct Case {
        std::string what;
        std::string file;
        std::optional<std::string> stable;
        std::optional<std::string> last;
    };
    // A path that is gone does not affect "last" in the same file, but one byte that is not UTF-8
    // makes the whole file unreadable for both readers.
    const Case cases[] = {
        {"path there", R"({"stable":")" + there + R"(","last":"LAZER?"})", there, "LAZER?"},
        {"path gone", R"({"stable":"/no/such.exe","last":"stable"})", std::nullopt, "stable"},
        {"not a string", R"({"stable":5,"last":null})", std::nullopt, std::nullopt},
        {"not an object", R"(["stable"])", std::nullopt, std::nullopt},
        {"not JSON", "stable", std::nullopt, std::nullopt},
        {"not UTF-8", "{\"last\":\"\xff\"}", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        write_file(data / "clients.json", c.file);
        const auto got = client_path_from_json(data, "stable");
        // Turns the optional path into an optional string so it compares with the table, with
        // nothing found staying nothing.
        EXPECT_EQ(got ? std::optional(got->string()) : std::nullopt, c.stable) << c.what;
        EXPECT_EQ(last_client(data), c.last) << c.what;
    }
    EXPECT_FALSE(client_path_from_json(std::nullopt, "stable"));
}

TEST(LinkHandler, CandidateIsTheFirstQuotedTextAsItStands) {
    // The text runs from the first quote to the next one, or to the end when no second quote
    // follows. Spaces inside are kept, and a command without quotes gives nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"    (Default)    REG_SZ    \"C:\\osu!\\osu!.exe\" \"%1\"\r\n", "C:\\osu!\\osu!.exe"},
        {"\" spaced \" x", " spaced "},
        {"one \"quote then the rest", "quote then the rest"},
        {"C:\\osu!\\osu!.exe %1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [out, want] : cases) EXPECT_EQ(link_handler_candidate(out), want) << out;
}

TEST(FindStableExe, TakesTheRememberedPathThenTheDefaultFolderThenTheLinkHandler) {
    TempFolder t;
    const auto data = t / "data";
    const auto local = t / "local";
    // The default folder is looked up under LOCALAPPDATA; pointing it into the temporary folder
    // keeps a real installation out of the result.
    EnvScope env({{"LOCALAPPDATA", local.string()}});
    write_file(t / "osulazer" / "osu!.exe", "lazer");
    write_file(t / "handler" / "osu!.exe", "stable");
    const std::string lazer_exe = (t / "osulazer" / "osu!.exe").string();
    const std::string handler_exe = (t / "handler" / "osu!.exe").string();

    std::vector<std::string> asked;
    std::map<std::string, std::optional<std::string>> answers;
    // Records each key asked for. A key without a prepared answer gives nullopt, which stands for
    // a query that could not be started.
    const LinkHandlerQuery query = [&](const std::string& key) {
        asked.push_back(key);
        return answers[key];
    };
    const std::string hkcu = "HKCU\\Software\\Classes\\osu\\shell\\open\\command";
    const std::string hkcr = "HKCR\\osu\\shell\\open\\command";

    // Nothing anywhere; the query cannot start: the machine's key is never asked.
    EXPECT_FALSE(find_stable_exe(data, query));
    EXPECT_EQ(asked, std::vector<std::string>{hkcu});

    // A handler inside osu!lazer under the user's key is refused; the machine's key is asked.
    asked.clear();
    // Both files exist, so the user's candidate is refused for lying in the osu!lazer folder and
    // not for being absent.
    answers[hkcu] = "\"" + lazer_exe + "\" \"%1\"";
    answers[hkcr] = "\"" + handler_exe + "\" \"%1\"";
    EXPECT_EQ(find_stable_exe(data, query), handler_exe);
    EXPECT_EQ(asked, (std::vector<std::string>{hkcu, hkcr}));

    // An answer without quotes gives no candidate from that key.
    answers[hkcu] = handler_exe + " %1";
    // This is an answer, unlike nullopt, but without quotes it yields no candidate either, so the
    // search ends empty.
    answers[hkcr] = "no handler";
    EXPECT_FALSE(find_stable_exe(data, query));

    // The default folder comes before the handler, a remembered path before both, even one
    // inside an osu!lazer folder; a remembered path that is gone is passed over.
    write_file(local / "osu!" / "osu!.exe", "default");
    EXPECT_EQ(find_stable_exe(data, query), local / "osu!" / "osu!.exe");
    remember_client(data, lazer_exe, true);
    EXPECT_EQ(find_stable_exe(data, query), lazer_exe);
    // Replaces the remembered path with one that does not exist; the search must go on to the
    // default folder instead of returning it.
    remember_client(data, (t / "gone.exe").string(), true);
    EXPECT_EQ(find_stable_exe(data, query), local / "osu!" / "osu!.exe");
    // Without a registry the search ends after the default folder.
    std::filesystem::remove(local / "osu!" / "osu!.exe");
    // No query is passed, the default file has just been removed and the remembered path is gone,
    // so no source is left.
    EXPECT_FALSE(find_stable_exe(data));
}

// Without a usable FullPath line the folder is osu under APPDATA.
TEST(LazerDataDir, StorageIniFirstFullPathLineDecides) {
    TempFolder t;
    const auto roaming = t / "roaming";
    EnvScope env({{"APPDATA", roaming.string()}});
    const auto base = roaming / "osu";
    struct Case {
        std::string what;
        std::optional<std::string> ini;
        std::string want;
    };
    // Spaces and equals signs around the value are stripped, so "= = /e/lazer" gives /e/lazer. The
    // first line with the key decides even when its value is empty: /later is not used. The named
    // folders are not created, so the function does not require them to exist.
    const Case cases[] = {
        {"no storage.ini", std::nullopt, base.string()},
        {"a plain line", "FullPath = /mnt/lazer\n", "/mnt/lazer"},
        {"spaces and several equals", "  FullPath = = /e/lazer  \r\n", "/e/lazer"},
        {"empty value hides a later line", "FullPath =\nFullPath = /later\n", base.string()},
        {"case matters", "fullpath = /x\n", base.string()},
        {"a shorter line passes", "FullPat\nFullPath=/y\n", "/y"},
        {"not UTF-8", "FullPath = /\xff\n", base.string()},
    };
    for (const auto& c : cases) {
        // Clears the storage.ini of the previous row, so a row sees its own text or none.
        std::filesystem::remove_all(base);
        if (c.ini) write_file(base / "storage.ini", *c.ini);
        EXPECT_EQ(lazer_data_dir(), c.want) << c.what;
    }
}

// The first bytes of the file decide how it is started: one file here begins like a Linux program,
// the other like a Windows one.
TEST(LaunchOsu, StartsTheExactKindInItsFolderWithNoArguments) {
    TempFolder t;
    // The literal is split because E is a hex digit: in one piece, the escape would be read as
    // \x7fE.
    write_file(t / "stable" / "osu!.exe", "\x7f" "ELF");
    write_file(t / "lazer" / "osu!.exe", "MZ\x90");
    ClientFinders find;
    find.stable = [&] { return std::optional(t / "stable" / "osu!.exe"); };
    find.lazer = [&] { return std::optional(t / "lazer" / "osu!.exe"); };
    std::vector<StartRequest> started;
    // An empty optional means the start succeeded; a string is the reason it failed.
    const ProgramStarter record = [&](const StartRequest& r) {
        started.push_back(r);
        return std::optional<std::string>{};
    };

    // The kind must match exactly, including case. Any other text gives the not-found message, and
    // the starter is not called.
    for (const std::string which : {"Lazer", "", "STABLE", "osu"}) {
        EXPECT_EQ(launch_osu(which, find, "", record), std::string(LAUNCH_NOT_FOUND_TEXT)) << which;
    }
    EXPECT_TRUE(started.empty());

    // This file begins with the ELF bytes, so it is started directly although a loader is set.
    EXPECT_EQ(launch_osu("stable", find, "/usr/bin/wine", record), std::nullopt);
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, (t / "stable" / "osu!.exe").string());
    EXPECT_TRUE(started[0].args.empty());
    EXPECT_EQ(started[0].working_dir, t / "stable");

    // A Windows program goes through the loader when one is set, else as it is.
    EXPECT_EQ(launch_osu("lazer", find, "/usr/bin/wine", record), std::nullopt);
    EXPECT_EQ(started[1].program, "/usr/bin/wine");
    // The loader becomes the program and the client's path its one argument, while the working
    // folder stays the client's own.
    EXPECT_EQ(started[1].args, std::vector<std::string>{(t / "lazer" / "osu!.exe").string()});
    EXPECT_EQ(started[1].working_dir, t / "lazer");
    EXPECT_EQ(launch_osu("lazer", find, "", record), std::nullopt);
    EXPECT_EQ(started[2].program, (t / "lazer" / "osu!.exe").string());

    // Stands for a system that cannot run the file; launch_osu must pass the starter's reason on
    // unchanged.
    const ProgramStarter refuse = [](const StartRequest&) {
        return std::optional<std::string>("Exec format error (os error 8)");
    };
    EXPECT_EQ(launch_osu("lazer", find, "", refuse), "Exec format error (os error 8)");

    // A known kind whose finder has nothing gives the same message as an unknown kind.
    find.stable = [] { return std::optional<std::filesystem::path>{}; };
    EXPECT_EQ(launch_osu("stable", find, "", record), std::string(LAUNCH_NOT_FOUND_TEXT));
}

TEST(LauncherInfo, AsksLazerFirstThenStable) {
    std::vector<std::string> order;
    ClientFinders find;
    find.stable = [&] {
        order.push_back("stable");
        return std::optional<std::filesystem::path>{};
    };
    find.lazer = [&] {
        order.push_back("lazer");
        // Nothing in the test creates /x: an answer from the finder is enough for the client to
        // count as present.
        return std::optional<std::filesystem::path>("/x");
    };
    const auto info = launcher_info(find);
    EXPECT_TRUE(info.lazer);
    EXPECT_FALSE(info.stable);
    EXPECT_EQ(order, (std::vector<std::string>{"lazer", "stable"}));
}

TEST(LazerScaling, ReadsGameIni) {
    struct Case {
        std::string what;
        std::string ini;
        std::optional<LazerScaling> want;
    };
    // The fields are mode, x, y, w, h and ui, and the ones left out keep their defaults. Values
    // out of range are pulled to the nearest limit: size 1.5 becomes 1.0, position -0.2 becomes
    // 0.0, and UI scale 2 becomes 1.6 while 0.5 becomes 0.8. Text that is no finite number, such
    // as 0,5 or NaN or inf, leaves the default.
    const Case cases[] = {
        {"no Scaling line", "UIScale = 1.2\nScalingPositionX = 0.3\n", std::nullopt},
        {"Off, other keys read", "Scaling = Off\nScalingSizeX = 0.5\n", LazerScaling{"off", 0.5, 0.5, 0.5, 0.8, 1.0}},
        {"lower case is off", "Scaling = everything\n", LazerScaling{"off"}},
        {"no spaces", "Scaling=Gameplay\n", LazerScaling{"play"}},
        {"Everything", "Scaling = Everything\r\n", LazerScaling{"all"}},
        {"ExcludeOverlays", "Scaling = ExcludeOverlays\n", LazerScaling{"all"}},
        {"clamped", "Scaling = Gameplay\nScalingSizeX = 1.5\nScalingPositionY = -0.2\nUIScale = 2\n",
         LazerScaling{"play", 0.5, 0.0, 1.0, 0.8, 1.6}},
        {"ui low", "Scaling = Off\nUIScale = 0.5\n", LazerScaling{"off", 0.5, 0.5, 0.8, 0.8, 0.8}},
        {"not numbers", "Scaling = Off\nUIScale = abc\nScalingPositionX = 0,5\nScalingSizeY = NaN\nScalingSizeX = inf\n",
         LazerScaling{"off"}},
        {"exponent and sign", "Scaling = Off\nScalingPositionX = +3e-1\n", LazerScaling{"off", 0.3}},
        {"a longer key does not answer", "ScalingPositionX = 0.3\n", std::nullopt},
        {"first line counts", "Scaling = Gameplay\nScaling = Everything\n", LazerScaling{"play"}},
    };
    for (const auto& c : cases) {
        const auto got = lazer_scaling_from_ini(c.ini);
        // Must stop the test on a mismatch, since the lines below read through got and c.want.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->mode, c.want->mode) << c.what;
        // Compares with a tolerance of a few units in the last place, as values such as +3e-1 come
        // from parsing text.
        EXPECT_DOUBLE_EQ(got->x, c.want->x) << c.what;
        EXPECT_DOUBLE_EQ(got->y, c.want->y) << c.what;
        EXPECT_DOUBLE_EQ(got->w, c.want->w) << c.what;
        EXPECT_DOUBLE_EQ(got->h, c.want->h) << c.what;
        EXPECT_DOUBLE_EQ(got->ui, c.want->ui) << c.what;
    }
}

TEST(LazerScaling, FallsBackToTheBaseFolderWhenTheDataFolderHasNone) {
    TempFolder t;
    write_file(t / "roaming" / "osu" / "game.ini", "Scaling = Gameplay\n");
    // The data folder exists but has no game.ini, which is what triggers the fallback to the base
    // folder.
    fakes::fs::create_directories(t / "elsewhere");
    auto got = lazer_scaling(t / "elsewhere", t / "roaming");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->mode, "play");
    // Now both folders have a game.ini with different modes, so the mode tells which one was read:
    // the data folder goes first.
    write_file(t / "elsewhere" / "game.ini", "Scaling = Everything\n");
    EXPECT_EQ(lazer_scaling(t / "elsewhere", t / "roaming")->mode, "all");
    EXPECT_FALSE(lazer_scaling(std::nullopt, t / "none"));
    // Shows the defaults as they are sent, keys in sorted order. The UI scale is a floating-point
    // value, so it is written as 1.0 and not 1.
    EXPECT_EQ(nlohmann::json(lazer_scaling_json(LazerScaling{"off"})).dump(),
              R"({"h":0.8,"mode":"off","ui":1.0,"w":0.8,"x":0.5,"y":0.5})");
}

}  // namespace
