// Beatmap sets from the mirrors: what counts as an archive, the mirror order and curl's
// arguments, the cached set, one download per set at a time, and play_map's choice.
#include "osu/maps/download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "fakes/native/osu_folders.h"

namespace {

using namespace osu;
using fakes::read_all;
using fakes::TempFolder;
using fakes::write_file;

// Drives osz_archive_ok, download_map_set and play_map with curl and the opener replaced by
// lambdas, so no network or other program takes part. FakeMirrors records each argument list and
// writes the scripted bytes to the path after -o, where download_map_set expects its archive.
// Fixture joins that to three mirror prefixes and a cache inside a temporary folder. The archive
// loaded here is the valid body, and the broken ones are cut or altered from it.
const std::string OSZ = read_all(std::string(MIRELOQUIN_FIXTURES) + "/archives/241526-renatus.osz");

// Where curl was told to write (the argument after -o).
std::string output_of(const std::vector<std::string>& args) {
    const auto o = std::find(args.begin(), args.end(), "-o");
    // An -o in last place has no path after it and gives the same empty string as no -o at all.
    return o != args.end() && o + 1 != args.end() ? *(o + 1) : std::string();
}

// A stand-in for curl: each mirror answers with its scripted bytes (or an exit code).
struct FakeMirrors {
    // The pair is curl's exit code and the body; the body is written only when the code is 0.
    std::map<std::string, std::pair<int, std::string>> answers;  // by URL
    std::vector<std::vector<std::string>> runs;
    // Guards runs alone. The answers and start_fails are set before a download begins and are read
    // without it.
    std::mutex lock;
    bool start_fails = false;
    // The returned function keeps a pointer to this object, so it must not outlive it.
    CurlRunner runner() {
        return [this](const std::vector<std::string>& args) {
            {
                std::lock_guard hold(lock);
                runs.push_back(args);
            }
            if (start_fails) return CurlRun{false, -1, "No such file or directory (os error 2)"};
            const auto it = answers.find(args.back());
            // A URL without a script acts like a missing map: 22 is curl's exit code for an HTTP
            // error under -f.
            if (it == answers.end()) return CurlRun{true, 22, ""};
            if (it->second.first == 0) write_file(output_of(args), it->second.second);
            return CurlRun{true, it->second.first, ""};
        };
    }
};

// The lambdas in d point at mirrors and opened, which are declared before it and so are destroyed
// after it. The mutex inside FakeMirrors keeps a Fixture from being copied or moved, which would
// leave those pointers behind.
struct Fixture {
    TempFolder t;
    FakeMirrors mirrors;
    std::vector<std::string> opened;
    SetDownload d;
    Fixture() {
        d.mirrors = mirror_set_prefixes("https://one", "https://two", "https://three");
        d.cache_dir = t / "cache" / "mireloquin-maps";
        d.curl = mirrors.runner();
        // An empty optional means the target was opened; a string would be the reason it was not.
        d.shell_open = [this](const std::string& target) {
            opened.push_back(target);
            return std::optional<std::string>{};
        };
    }
};

// Turns either outcome into one string, so that a single comparison checks both which alternative
// came back and its text.
std::string result_text(const std::variant<std::string, DownloadFailure>& r) {
    if (const auto* f = std::get_if<DownloadFailure>(&r)) return "fail: " + f->text;
    return std::get<std::string>(r);
}

TEST(OszArchive, OnlyAZipWithAnOsuEntryCounts) {
    TempFolder t;
    // Changing one letter in place keeps the size and all offsets of the zip, so the archive
    // differs by its names and not by its structure.
    std::string no_osu = OSZ;
    // The same archive with every ".osu" name spelt ".osx".
    for (std::size_t at = 0; (at = no_osu.find(".osu", at)) != std::string::npos; at += 4)
        no_osu[at + 3] = 'x';
    const std::pair<std::string, bool> cases[] = {
        {OSZ, true},
        {"<html>" + std::string(2048, ' ') + "</html>", false},
        {OSZ.substr(0, OSZ.size() - 100), false},   // cut: no end record
        {OSZ.substr(0, 1023), false},
        {no_osu, false},
        {"PK\x03\x04", false},
        {"", false},
    };
    int i = 0;
    for (const auto& [bytes, ok] : cases) {
        write_file(t / "x.osz", bytes);
        EXPECT_EQ(osz_archive_ok(t / "x.osz"), ok) << "case " << i++;
    }
    EXPECT_FALSE(osz_archive_ok(t / "missing.osz"));
}

TEST(DownloadMapSet, TriesTheMirrorsInOrderWithCurlsArgumentsAndKeepsOnlyArchives) {
    Fixture f;
    // Exit code 0 with a web page must not end the search, and neither must code 22 from the
    // second mirror. Only the third body is an archive.
    f.mirrors.answers["https://one/d/241526"] = {0, "<html>" + std::string(2048, 'x')};
    f.mirrors.answers["https://two/d/241526"] = {22, ""};
    f.mirrors.answers["https://three/api/d/241526"] = {0, OSZ};
    const fs::path osz = f.d.cache_dir / "241526.osz";
    EXPECT_EQ(result_text(download_map_set(f.d, 241526)), osz.string());
    ASSERT_EQ(f.mirrors.runs.size(), 3u);
    // curl writes to a .part name, so an unfinished or wrong body never sits under the name that
    // the cache lookup uses.
    EXPECT_EQ(f.mirrors.runs[0],
              (std::vector<std::string>{"-q", "-g", "-L", "-f", "-s", "--connect-timeout", "10",
                                        "--max-time", "180", "-o",
                                        (f.d.cache_dir / "241526.osz.part").string(),
                                        "https://one/d/241526"}));
    EXPECT_EQ(f.mirrors.runs[1].back(), "https://two/d/241526");
    EXPECT_EQ(read_all(osz), OSZ);
    EXPECT_FALSE(fs::exists(f.d.cache_dir / "241526.osz.part"));
    EXPECT_EQ(f.opened, std::vector<std::string>{osz.string()});
    EXPECT_EQ(fs::status(f.d.cache_dir).permissions() & fs::perms::all, fs::perms::owner_all);

    // Cached: no download.
    EXPECT_EQ(result_text(download_map_set(f.d, 241526)), osz.string());
    // Still three runs, so the second call was answered from the cached file.
    EXPECT_EQ(f.mirrors.runs.size(), 3u);
}

TEST(DownloadMapSet, FailuresAndACachedNonArchive) {
    Fixture f;
    EXPECT_EQ(result_text(download_map_set(f.d, 0)), "fail: no mapset id");
    // An error page cached by an older build is not handed over: it is fetched again.
    write_file(f.d.cache_dir / "5.osz", std::string(4096, '<'));
    EXPECT_EQ(result_text(download_map_set(f.d, 5)),
              "fail: download failed (all mirrors down or map unavailable)");
    // One run per mirror for set 5, which also shows that set 0 was refused before curl ran.
    EXPECT_EQ(f.mirrors.runs.size(), 3u);
    // The bad cached file is gone even though nothing came to replace it.
    EXPECT_FALSE(fs::exists(f.d.cache_dir / "5.osz"));
    EXPECT_FALSE(fs::exists(f.d.cache_dir / "5.osz.part"));
    EXPECT_TRUE(f.opened.empty());

    f.mirrors.start_fails = true;
    EXPECT_EQ(result_text(download_map_set(f.d, 6)),
              "fail: curl failed to start: No such file or directory (os error 2)");
    // 3 + 1: a curl that cannot start would fail for the next mirror as well, so the loop ends at
    // once.
    EXPECT_EQ(f.mirrors.runs.size(), 4u);  // the other mirrors are not tried

    f.mirrors.start_fails = false;
    f.mirrors.answers["https://one/d/7"] = {0, OSZ};
    // The download itself succeeds here, yet the opener's error becomes the result.
    f.d.shell_open = [](const std::string&) { return std::optional<std::string>("no handler"); };
    EXPECT_EQ(result_text(download_map_set(f.d, 7)), "fail: no handler");

    write_file(f.t / "file", "x");
    // The parent of the cache folder is now a regular file, so the folder cannot be created.
    f.d.cache_dir = f.t / "file" / "maps";
    EXPECT_EQ(result_text(download_map_set(f.d, 8)), "fail: Not a directory (os error 20)");
}

TEST(DownloadMapSet, TwoAsksForOneSetDownloadOnce) {
    Fixture f;
    std::atomic<int> runs{0};
    f.d.curl = [&](const std::vector<std::string>& args) {
        ++runs;
        // Keeps the first download running long enough for the second ask to arrive meanwhile.
        // Should it arrive later, the cached file answers and the count is still 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        write_file(output_of(args), OSZ);
        return CurlRun{true, 0, ""};
    };
    // Both threads may reach the opener at the same moment, and the vector needs a lock for that.
    std::mutex opened_lock;
    f.d.shell_open = [&](const std::string& t) {
        std::lock_guard hold(opened_lock);
        f.opened.push_back(t);
        return std::optional<std::string>{};
    };
    // Index 0 is the path alternative, so this checks for success.
    std::thread a([&] { EXPECT_EQ(download_map_set(f.d, 9).index(), 0u); });
    std::thread b([&] { EXPECT_EQ(download_map_set(f.d, 9).index(), 0u); });
    a.join();
    b.join();
    EXPECT_EQ(runs, 1);
    // One download, but each ask opens the set.
    EXPECT_EQ(f.opened.size(), 2u);
}

TEST(PlayMap, OpensTheLinkOrFetchesTheSet) {
    struct Case {
        std::string what;
        bool on_screen, stable, in_songs;
        std::uint64_t b, s;
        std::string result;
        std::vector<std::string> opened;
        std::vector<std::uint64_t> downloads;
    };
    const Case cases[] = {
        {"nothing to play", false, false, false, 0, 0, "fail: no map", {}, {}},
        {"osu!lazer on screen, set not here", true, false, false, 75, 1, "opened", {"osu://b/75"}, {}},
        {"osu!lazer on screen, no beatmap id: the set, never b/0", true, false, false, 0, 1,
         "downloaded", {}, {1}},
        {"no set id: the link without a lookup", false, true, false, 75, 0, "opened",
         {"osu://b/75"}, {}},
        {"only a set id", false, true, true, 0, 1, "downloaded", {}, {1}},
        {"osu!stable has the map", false, true, true, 75, 1, "opened", {"osu://b/75"}, {}},
        {"osu!stable lacks it", true, true, false, 75, 1, "downloaded", {}, {1}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> opened;
        std::vector<std::uint64_t> downloads;
        int lookups = 0;
        PlayMapInputs in;
        in.osu_window = [&] { return std::make_pair(c.on_screen, c.stable); };
        in.stable_has_map = [&](std::uint64_t, std::uint64_t) {
            ++lookups;
            return c.in_songs;
        };
        in.shell_open = [&](const std::string& t) {
            opened.push_back(t);
            return std::optional<std::string>{};
        };
        // The path returned here does not reach the caller: play_map answers "downloaded" instead.
        in.download = [&](std::uint64_t s) -> std::variant<std::string, DownloadFailure> {
            downloads.push_back(s);
            return std::string("/x.osz");
        };
        EXPECT_EQ(result_text(play_map(in, c.b, c.s)), c.result) << c.what;
        EXPECT_EQ(opened, c.opened) << c.what;
        EXPECT_EQ(downloads, c.downloads) << c.what;
        // Without a set id there is nothing to look up, so the Songs folder must not be asked.
        if (c.s == 0) {
            EXPECT_EQ(lookups, 0) << c.what;
        }
    }
}

}  // namespace
