// Replay folder scans, the recent replays with osu!lazer's store, and the new replays of
// osu!stable, over temporary trees with times set by hand.
#include "replay/scan.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>

#include "files_test_kit.h"

using namespace replay;
using namespace replay_testing;
using json = nlohmann::json;

namespace {

// Builds temporary folder trees with chosen file times and checks what the scans answer. The
// folder tests go from client places to candidate folders and then to a JSON list of the files in
// them. The recent-replay tests add osu!lazer's store, where the walk filters by folder time, file
// time and size before a file's head is read, and a StoreVerdicts object carries the outcome from
// one scan to the next. The scans get this constant as their clock, so the windows do not move
// with the real time. The last test covers the search for osu!stable replays newer than a given
// moment.
constexpr long long NOW = 1'800'000'000;  // the test's wall clock, seconds since 1970

// Keeps the order of the answer, so comparing the result checks the sorting as well as the
// content.
std::vector<std::string> keys_of(const json& folders) {
    std::vector<std::string> out;
    for (const auto& f : folders) out.push_back(f["key"]);
    return out;
}

std::vector<std::string> names_of(const json& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f["name"]);
    return out;
}

TEST(ReplayFolders, CandidatesInOrderNeverMerged) {
    const ClientPlaces places{fs::path("/games/osu!/osu!.exe"), fs::path("/data/osu")};
    std::vector<std::string> extra;
    // Thirteen folders are added but twelve are taken: the three client folders plus x0 to x11
    // make the 15 expected, and /added/12 is dropped.
    for (int i = 0; i < 13; ++i) extra.push_back("/added/" + std::to_string(i));
    // Same path as the lazer exports folder. It stays in the list twice, once as "lazer" and once
    // as "x0".
    extra[0] = "/data/osu/exports";
    const auto c = replay_folder_candidates(places, extra);
    ASSERT_EQ(c.size(), 15u);
    EXPECT_EQ(c[0].key, "lazer");
    EXPECT_EQ(c[0].path, fs::path("/data/osu/exports"));
    EXPECT_EQ(c[1].key, "stable");
    EXPECT_EQ(c[1].path, fs::path("/games/osu!/Replays"));
    EXPECT_EQ(c[2].key, "datar");
    EXPECT_EQ(c[2].path, fs::path("/games/osu!/Data/r"));
    EXPECT_EQ(c[3].key, "x0");
    EXPECT_EQ(c[3].path_text, "/data/osu/exports");
    EXPECT_EQ(c[14].key, "x11");
    EXPECT_EQ(c[14].path_text, "/added/11");
    EXPECT_TRUE(replay_folder_candidates({}, {}).empty());
}

TEST(ReplayFolders, WhatEachFolderHolds) {
    TempFolder t;
    const fs::path stable = t / "osu!";
    write_file(stable / "osu!.exe", "MZ");
    const fs::path r = stable / "Data" / "r";
    // The extension is matched without regard to case, and .osrec counts too. The bare names "osr"
    // and ".osr" are also taken, while .osr.bak and .osrx are not.
    write_file(r / "a.OSR", "1");
    write_file(r / "b.OsRec", "22");
    write_file(r / "c.osr.bak", "x");
    write_file(r / "d.osrx", "x");
    write_file(r / "osr", "333");
    write_file(r / ".osr", "4444");
    write_file(r / "old.osr", "55555");
    // A folder with a replay's name is neither listed nor entered, and the symbolic link below is
    // left out although it leads to a listed file.
    fs::create_directory(r / "folder.osr");
    write_file(r / "folder.osr" / "inner.osr", "x");
    fs::create_symlink(r / "a.OSR", r / "link.osr");
    // The third argument is nanoseconds: 5,000,000 of them are the 5 ms expected below, which put
    // this file ahead of the two that share the same second.
    set_mtime(r / "a.OSR", NOW, 5'000'000);
    set_mtime(r / "b.OsRec", NOW);
    set_mtime(r / "osr", NOW);
    set_mtime(r / ".osr", NOW - 10);
    // A day before 1970; the answer gives such a time as 0 ms.
    set_mtime(r / "old.osr", -86400);
    // No Replays folder: only "datar"; an added folder that is a file is left out, the number
    // counts the strings given.
    write_file(t / "not-a-folder", "x");
    // Key numbers are handed out before folders are looked at: the plain file uses up x0 and drops
    // out, so the real folder keeps x1.
    const json out = json::parse(scan_replay_folders(replay_folder_candidates(
        ClientPlaces{stable / "osu!.exe", std::nullopt}, {(t / "not-a-folder").string(), r.string()})));
    EXPECT_EQ(keys_of(out), (std::vector<std::string>{"datar", "x1"}));
    const auto names = names_of(out[0]["files"]);
    // Equal times keep the listing's order, so only the groups are fixed.
    ASSERT_EQ(names.size(), 5u) << out.dump();
    EXPECT_EQ(names[0], "a.OSR");
    EXPECT_EQ(std::set<std::string>(names.begin() + 1, names.begin() + 3),
              (std::set<std::string>{"b.OsRec", "osr"}));
    EXPECT_EQ(names[3], ".osr");
    EXPECT_EQ(names[4], "old.osr");
    EXPECT_EQ(out[0]["files"][0]["ms"], NOW * 1000 + 5);
    EXPECT_EQ(out[0]["files"][0]["size"], 1);
    EXPECT_EQ(out[0]["files"][4]["ms"], 0);
    EXPECT_EQ(out[1]["path"], r.string());
    // The same folder reached under two keys lists the same files under both.
    EXPECT_EQ(out[1]["files"], out[0]["files"]);
    // Member order is part of the answer.
    EXPECT_EQ(scan_replay_folders(replay_folder_candidates({}, {r.string()})).substr(0, 14),
              "[{\"key\":\"x0\",\"");
}

// A store laid out as osu!lazer does: files/<1 hex>/<2 hex>/<hash>.
struct Store {
    // Has to be declared before files, whose initial value is built from it.
    TempFolder t;
    fs::path files = t / "lazer" / "files";
    // Sets the time after writing, since writing would move it again. Adding a file also changes
    // the time of its folder, so tests call folder_time after their last put there.
    fs::path put(const std::string& a, const std::string& b, const std::string& name,
                 const std::string& bytes, long long mtime) {
        const fs::path p = files / a / b / name;
        write_file(p, bytes);
        set_mtime(p, mtime);
        return p;
    }
    void folder_time(const std::string& a, const std::string& b, long long mtime) {
        set_mtime(files / a / b, mtime);
    }
};

// Starts with a valid replay head and is padded with 'r', or cut, to exactly the wanted size, so
// size limits can be tested to the byte.
std::string replay_bytes(std::size_t size) {
    std::string s = osr_head();
    s.resize(size, 'r');
    return s;
}

// Passes the fixed clock and parses the answer; the caller owns the verdicts, so it decides
// whether two scans share what was read.
json scan(const std::vector<RecentReplayFolder>& folders, const std::optional<fs::path>& store,
          std::uint64_t limit, StoreVerdicts& verdicts) {
    return json::parse(recent_replays_scan(folders, store, limit, {NOW, 0}, verdicts));
}

std::vector<std::string> paths_of(const json& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e["path"]);
    return out;
}

TEST(RecentReplays, StoreWindowsOfTimeAndSize) {
    Store s;
    // The window includes its edge: a file dated exactly here is listed, one a second older is
    // not.
    const long long cutoff = NOW - STORE_WINDOW_SECONDS;
    const auto at_cutoff = s.put("a", "a1", "at_cutoff", replay_bytes(100), cutoff);
    const auto before = s.put("a", "a1", "before", replay_bytes(200), cutoff - 1);
    // Sizes from 100 bytes to 8,388,608 (8 MiB) are accepted, both ends included; the 8,388,609
    // and 99 byte files fall just outside.
    const auto largest = s.put("a", "a1", "largest", replay_bytes(8'388'608), NOW - 2);
    const auto too_big = s.put("a", "a1", "too_big", replay_bytes(8'388'609), NOW - 2);
    const auto too_small = s.put("a", "a1", "too_small", replay_bytes(99), NOW - 2);
    const auto not_replay = s.put("b", "b1", "png", std::string(500, 'p'), NOW - 3);
    // The file is new enough itself, but its folder is dated before the cutoff further down, so
    // the walk skips the folder and does not see it.
    const auto in_old = s.put("b", "b2", "in_old_folder", replay_bytes(300), NOW - 1);
    s.folder_time("a", "a1", NOW);
    s.folder_time("b", "b1", NOW);
    s.folder_time("b", "b2", cutoff - 1);
    // Level one is never pruned, however old.
    set_mtime(s.files / "a", 0);
    // Atomic because heads may be read on several threads at once.
    std::atomic<int> reads{0};
    StoreVerdicts verdicts([&](const StoreFile& f) {
        ++reads;
        return read_osr_head(f.path);
    });
    const json out = scan({}, s.files, 300, verdicts);
    EXPECT_EQ(paths_of(out), (std::vector<std::string>{largest.string(), at_cutoff.string()}));
    EXPECT_EQ(out[0]["size"], 8'388'608);
    EXPECT_EQ(out[0]["lazer"], true);
    EXPECT_EQ(out[0]["store"], true);
    EXPECT_EQ(reads.load(), 3);  // largest, at_cutoff, png: nothing outside the windows
    (void)before, (void)too_big, (void)too_small, (void)not_replay, (void)in_old;
    // Verdicts are kept: a second call reads nothing, and a file turned into a replay stays out.
    write_file(not_replay, replay_bytes(500));
    // Name, size and time are as the first scan saw them and only the bytes differ, so the kept
    // "not a replay" verdict still decides.
    set_mtime(not_replay, NOW - 3);
    EXPECT_EQ(paths_of(scan({}, s.files, 300, verdicts)), paths_of(out));
    EXPECT_EQ(reads.load(), 3);
}

TEST(RecentReplays, AStoreFileThatCouldNotBeReadIsLookedAtAgain) {
    Store s;
    const auto busy = s.put("c", "c1", "busy", replay_bytes(400), NOW - 5);
    s.folder_time("c", "c1", NOW);
    int calls = 0;
    StoreVerdicts verdicts([&](const StoreFile& f) {
        // An unsure head is left out of the answer but is not remembered as a verdict, so the
        // second scan asks again and then gets the real result.
        return ++calls == 1 ? OsrHead::unsure : read_osr_head(f.path);
    });
    EXPECT_TRUE(scan({}, s.files, 10, verdicts).empty());
    EXPECT_EQ(paths_of(scan({}, s.files, 10, verdicts)), (std::vector<std::string>{busy.string()}));
}

TEST(RecentReplays, FoldersStoreOrderAndLimit) {
    Store s;
    const fs::path stable = s.t / "osu!";
    write_file(stable / "osu!.exe", "MZ");
    const fs::path r = stable / "Data" / "r";
    const fs::path exports = s.t / "lazer" / "exports";
    // Holds a single byte, yet it is listed: files in the client folders are taken by name, and
    // the size limits and head check apply to the store.
    write_file(r / "s1.osr", "x");
    write_file(r / "s2.OSR", "x");
    // This scan is narrower than the folder listing: .osrec files and the bare ".osr" are left out
    // here.
    write_file(r / "s.osrec", "x");
    write_file(r / ".osr", "x");
    fs::create_directory(r / "dir.osr");
    write_file(exports / "e.osr", replay_bytes(150));
    set_mtime(r / "s1.osr", NOW - 100);
    // Comes last with 0 ms, but is still listed: the store's time window does not apply to client
    // folders.
    set_mtime(r / "s2.OSR", -5);
    set_mtime(exports / "e.osr", NOW - 100);
    // The same replay exported and kept in the store: both are answered.
    s.put("d", "d1", "hash", replay_bytes(150), NOW - 100);
    s.folder_time("d", "d1", NOW);
    const ClientPlaces places{stable / "osu!.exe", s.t / "lazer"};
    const auto folders = recent_replay_folders(places);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_FALSE(folders[0].lazer);
    EXPECT_TRUE(folders[1].lazer);
    StoreVerdicts verdicts;
    const json all = scan(folders, s.files, 300, verdicts);
    EXPECT_EQ(paths_of(all),
              (std::vector<std::string>{(r / "s1.osr").string(), (exports / "e.osr").string(),
                                        (s.files / "d" / "d1" / "hash").string(),
                                        (r / "s2.OSR").string()}));
    EXPECT_EQ(all[1]["lazer"], true);
    EXPECT_EQ(all[1]["store"], false);
    EXPECT_EQ(all[3]["ms"], 0);
    // A limit of 0 is treated as 1.
    EXPECT_EQ(scan(folders, s.files, 0, verdicts).size(), 1u);
    EXPECT_EQ(scan(folders, s.files, 2, verdicts).size(), 2u);
    // With no client found there are no folders and no store, and the answer is an empty list, not
    // an error.
    EXPECT_TRUE(scan(recent_replay_folders({}), std::nullopt, 10, verdicts).empty());
}

// Names of a folder in listing order, as the walk meets them.
std::vector<std::string> listing_order(const fs::path& folder) {
    // Must be read once the folder is complete, because adding files may change the listing order.
    // A folder that cannot be opened gives an empty list.
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    while (const dirent* e = d ? ::readdir(d) : nullptr)
        if (e->d_name[0] != '.') out.push_back(e->d_name);
    if (d) ::closedir(d);
    return out;
}

TEST(RecentReplays, AFolderFullOfNewFilesKeepsWalkOrderAndEveryVerdict) {
    // Enough new files in one folder that their heads are read several at a time.
    Store s;
    std::set<std::string> replays;
    for (int i = 0; i < 90; ++i) {
        const std::string name = "h" + std::to_string(i);
        // Two of three files are replays, 60 in total. The busy ones (3, 12, up to 84) are ten of
        // these, so the first scan lists 50 and the second 60.
        const bool replay = i % 3 != 1;
        const bool busy = i % 9 == 3;  // a replay still being written at the first look
        // The size is different for each file, so a verdict or size handed to the wrong file by a
        // parallel read would show in the checks below.
        s.put("e", "e7", name, replay ? replay_bytes(120 + i) : std::string(120 + i, 'p'), NOW - 9);
        if (replay) replays.insert(name);
        if (busy) replays.erase(name);
    }
    s.folder_time("e", "e7", NOW);
    std::atomic<int> reads{0};
    std::mutex lock;
    // Both sets are touched from the reading threads and are guarded by lock.
    std::set<std::string> read_once, busy_seen;
    StoreVerdicts verdicts([&](const StoreFile& f) {
        ++reads;
        const std::string name = f.name;
        const int i = std::stoi(name.substr(1));
        std::lock_guard l(lock);
        EXPECT_TRUE(read_once.insert(name).second) << name << " read twice";
        // The first look at a busy file removes its name from read_once again, which allows
        // exactly one more read. On the second look busy_seen already has the name, so the head is
        // really read and a third read would fail the check above.
        if (i % 9 == 3 && busy_seen.insert(name).second) {
            read_once.erase(name);
            return OsrHead::unsure;
        }
        // Opens the file by name relative to the folder descriptor the walk supplies, instead of
        // by full path.
        return read_osr_head_at(f.dir_fd, f.name);
    });
    std::vector<std::string> expected;
    for (const auto& name : listing_order(s.files / "e" / "e7"))
        if (replays.count(name)) expected.push_back((s.files / "e" / "e7" / name).string());
    // Equal times: the answer keeps the walk's order, with each file's own size.
    const json first = scan({}, s.files, 300, verdicts);
    EXPECT_EQ(paths_of(first), expected);
    for (const auto& e : first) {
        const std::string path = e["path"];
        EXPECT_EQ(e["size"], fs::file_size(path)) << path;
    }
    // One read for each of the 90 files, busy ones included.
    EXPECT_EQ(reads.load(), 90);
    // The busy files are read again and now count; nothing else is read twice.
    const json second = scan({}, s.files, 300, verdicts);
    EXPECT_EQ(reads.load(), 90 + 10);
    EXPECT_EQ(second.size(), first.size() + 10);
    // By now each file has a firm verdict, so a third scan gives the same list without reading
    // anything.
    EXPECT_EQ(paths_of(scan({}, s.files, 300, verdicts)), paths_of(second));
    EXPECT_EQ(reads.load(), 100);
}

TEST(RecentReplays, AScanNeverWaitsOnAnothersRead) {
    // One scan's read holds on until a second scan over the same verdicts has finished.
    Store a, b;
    a.put("a", "a1", "slow", replay_bytes(200), NOW - 1);
    a.folder_time("a", "a1", NOW);
    const auto quick = b.put("b", "b1", "quick", replay_bytes(200), NOW - 1);
    b.folder_time("b", "b1", NOW);
    std::atomic<bool> inside{false};
    // Filled from inside the slow read and collected after the outer scan has returned.
    std::future<json> other;
    // Lets the callback reach the verdicts object that it is itself passed to; it must be set
    // before the first scan.
    StoreVerdicts* shared = nullptr;
    StoreVerdicts verdicts([&](const StoreFile& f) {
        // The exchange lets one read start the second scan. That scan walks the other store and
        // meets "quick", so it does not come back into this branch.
        if (std::string(f.name) == "slow" && !inside.exchange(true)) {
            // Uses the same verdicts on another thread. If a lock on them were held during a read,
            // this scan would be stuck until the outer read ended, and the wait below would time
            // out.
            other = std::async(std::launch::async, [&] { return scan({}, b.files, 10, *shared); });
            // Generous: only a scan that waits on this read never gets here.
            EXPECT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        }
        return read_osr_head_at(f.dir_fd, f.name);
    });
    shared = &verdicts;
    EXPECT_EQ(scan({}, a.files, 10, verdicts).size(), 1u);
    EXPECT_EQ(paths_of(other.get()), (std::vector<std::string>{quick.string()}));
}

// What the scan answered before its store walk was reworked, on one tree holding every kind of
// entry: osu!stable's and the exports' files, store files of every window and kind, names that
// are not UTF-8 and full hashes, a folder full enough that its heads are read several at a time.
// Every time differs, so the answer does not depend on the listing's order.
TEST(RecentReplays, TheSameAnswerAsBeforeColdAndWarm) {
    Store s;
    const long long cutoff = NOW - STORE_WINDOW_SECONDS;
    const fs::path r = s.t / "osu!" / "Data" / "r", exports = s.t / "lazer" / "exports";
    write_file(r / "a.osr", "x");
    write_file(r / "b.OsR", replay_bytes(300));
    write_file(r / "c.osrec", "x");
    fs::create_directory(r / "d.osr");
    write_file(exports / "e.osr", replay_bytes(150));
    write_file(exports / "f.osr.bak", replay_bytes(150));
    set_mtime(r / "a.osr", NOW - 700);
    set_mtime(r / "b.OsR", NOW - 10);
    set_mtime(r / "d.osr", NOW - 650);
    // Twenty seconds before NOW plus 999,999,999 ns. Part milliseconds are cut off, not rounded,
    // so the answer has NOW minus 19,001 ms; rounding would give 19,000.
    set_mtime(exports / "e.osr", NOW - 20, 999'999'999);
    const std::string hash(64, '7');
    // Exactly at the cutoff. The expected row has it 5,184,000,000 ms before NOW, which makes the
    // window 60 days.
    s.put("a", "a1", hash, replay_bytes(100), cutoff);
    s.put("a", "a1", "old", replay_bytes(200), cutoff - 1);
    s.put("a", "a1", "small", replay_bytes(99), NOW - 30);
    s.put("a", "a1", "png", std::string(500, 'p'), NOW - 31);
    // The first byte of a replay is its game mode, so this is a valid head for a mode other than
    // osu!standard and has to be listed.
    s.put("a", "a1", "taiko", replay_bytes(120).replace(0, 1, 1, '\x01'), NOW - 32);
    // The byte 0xFF is not valid UTF-8; the answer carries the replacement character U+FFFD (EF BF
    // BD) in its place.
    s.put("a", "a1", std::string("bad\xff") + "name", replay_bytes(140), NOW - 33);
    s.put("b", "b2", "in_old_folder", replay_bytes(300), NOW - 1);
    // None of the next three entries may appear: a folder where files are expected, a symbolic
    // link to a listed replay, and a file lying directly in the store's top folder.
    fs::create_directories(s.files / "c" / "c3" / "sub");
    ::symlink((s.files / "a" / "a1" / hash).c_str(), (s.files / "c" / "c3" / "link").c_str());
    write_file(s.files / "loose", replay_bytes(200));
    // Every fourth file (1, 5, 9 and so on) is not a replay, which leaves 30 rows. Times go back
    // one second per file while sizes grow by one byte, so h2 is expected 102,000 ms before NOW
    // with 132 bytes.
    for (int i = 0; i < 40; ++i)
        s.put("f", "f" + std::to_string(i % 2), "h" + std::to_string(i),
              i % 4 == 1 ? std::string(130 + i, 'q') : replay_bytes(130 + i), NOW - 100 - i);
    // Done after the last file is in place, because creating the entries moved these folder times.
    for (const char* f : {"a/a1", "c/c3", "f/f0", "f/f1"}) set_mtime(s.files / f, NOW);
    set_mtime(s.files / "b" / "b2", cutoff - 1);
    set_mtime(s.files / "c" / "c3" / "sub", NOW);
    const std::vector<RecentReplayFolder> folders{{r, false}, {exports, true}};
    StoreVerdicts verdicts;
    std::string cold = recent_replays_scan(folders, s.files, 300, {NOW, 0}, verdicts);
    // Runs on the verdicts kept by the first scan and must give the same text, byte for byte.
    std::string warm = recent_replays_scan(folders, s.files, 300, {NOW, 0}, verdicts);
    std::string few = recent_replays_scan(folders, s.files, 5, {NOW, 0}, verdicts);
    // The temporary folder has a different path on each run, so it is replaced by a fixed mark
    // before comparing. The search can restart from the beginning because the mark does not
    // contain the path.
    for (std::string* text : {&cold, &warm, &few})
        for (std::size_t at; (at = text->find(s.t.path().string())) != std::string::npos;)
            text->replace(at, s.t.path().string().size(), "<t>");
    // The old scan's answer: path under the tree, milliseconds before NOW, size, lazer, store.
    struct Row {
        const char* path;
        long long ms_before;
        int size;
        bool lazer, store;
    };
    const std::vector<Row> before{
        {"/osu!/Data/r/b.OsR", 10000, 300, false, false},
        {"/lazer/exports/e.osr", 19001, 150, true, false},
        {"/lazer/files/a/a1/taiko", 32000, 120, true, true},
        {"/lazer/files/a/a1/bad\xEF\xBF\xBDname", 33000, 140, true, true},
        {"/lazer/files/f/f0/h0", 100000, 130, true, true},
        {"/lazer/files/f/f0/h2", 102000, 132, true, true},
        {"/lazer/files/f/f1/h3", 103000, 133, true, true},
        {"/lazer/files/f/f0/h4", 104000, 134, true, true},
        {"/lazer/files/f/f0/h6", 106000, 136, true, true},
        {"/lazer/files/f/f1/h7", 107000, 137, true, true},
        {"/lazer/files/f/f0/h8", 108000, 138, true, true},
        {"/lazer/files/f/f0/h10", 110000, 140, true, true},
        {"/lazer/files/f/f1/h11", 111000, 141, true, true},
        {"/lazer/files/f/f0/h12", 112000, 142, true, true},
        {"/lazer/files/f/f0/h14", 114000, 144, true, true},
        {"/lazer/files/f/f1/h15", 115000, 145, true, true},
        {"/lazer/files/f/f0/h16", 116000, 146, true, true},
        {"/lazer/files/f/f0/h18", 118000, 148, true, true},
        {"/lazer/files/f/f1/h19", 119000, 149, true, true},
        {"/lazer/files/f/f0/h20", 120000, 150, true, true},
        {"/lazer/files/f/f0/h22", 122000, 152, true, true},
        {"/lazer/files/f/f1/h23", 123000, 153, true, true},
        {"/lazer/files/f/f0/h24", 124000, 154, true, true},
        {"/lazer/files/f/f0/h26", 126000, 156, true, true},
        {"/lazer/files/f/f1/h27", 127000, 157, true, true},
        {"/lazer/files/f/f0/h28", 128000, 158, true, true},
        {"/lazer/files/f/f0/h30", 130000, 160, true, true},
        {"/lazer/files/f/f1/h31", 131000, 161, true, true},
        {"/lazer/files/f/f0/h32", 132000, 162, true, true},
        {"/lazer/files/f/f0/h34", 134000, 164, true, true},
        {"/lazer/files/f/f1/h35", 135000, 165, true, true},
        {"/lazer/files/f/f0/h36", 136000, 166, true, true},
        {"/lazer/files/f/f0/h38", 138000, 168, true, true},
        {"/lazer/files/f/f1/h39", 139000, 169, true, true},
        {"/osu!/Data/r/a.osr", 700000, 1, false, false},
        {"/lazer/files/a/a1/7777777777777777777777777777777777777777777777777777777777777777", 5184000000, 100, true, true},
    };
    // Built by hand as text instead of parsed, so member order, spacing and number format are
    // checked too.
    std::string want = "[";
    for (const Row& row : before) {
        if (want.size() > 1) want += ',';
        want += "{\"path\":\"<t>" + std::string(row.path) + "\",\"ms\":" +
                std::to_string(NOW * 1000 - row.ms_before) + ",\"size\":" + std::to_string(row.size) +
                ",\"lazer\":" + (row.lazer ? "true" : "false") + ",\"store\":" +
                (row.store ? "true" : "false") + "}";
        // After the fifth row the text so far, once closed, is also the answer expected for the
        // limit of 5.
        if (&row == &before[4]) {
            EXPECT_EQ(few, want + "]");
        }
    }
    want += "]";
    EXPECT_EQ(cold, want);
    EXPECT_EQ(warm, want);
}

TEST(FindNewReplays, NewerThanOldestFirst) {
    TempFolder t;
    const fs::path exe = t / "osu!" / "osu!.exe";
    write_file(exe, "MZ");
    const fs::path r = t / "osu!" / "Data" / "r";
    for (const char* n : {"b.osr", "a.osr", "old.osr", "same.osr", "upper.OSR", "neg.osr", "c.osr"})
        write_file(r / n, "x");
    set_mtime(r / "b.osr", 2000);
    // Same time as b.osr: the expected order puts a.osr first, so ties go by name and not by order
    // of creation.
    set_mtime(r / "a.osr", 2000);
    // 1500 s and 1 ms, the earliest file past the limit and therefore first in the answer.
    set_mtime(r / "c.osr", 1500, 1'000'000);
    set_mtime(r / "same.osr", 1);           // 1000 ms: equal to sinceMs, left out
    set_mtime(r / "old.osr", 0);
    // Newer than the limit but left out: unlike the other scans, this one accepts the extension in
    // lower case alone.
    set_mtime(r / "upper.OSR", 3000);
    set_mtime(r / "neg.osr", -1);
    EXPECT_EQ(find_new_replays(exe, 1000),
              (std::vector<std::string>{(r / "c.osr").string(), (r / "a.osr").string(),
                                        (r / "b.osr").string()}));
    // No known osu!stable, or a path with no replay folder beside it, gives an empty list instead
    // of an error.
    EXPECT_TRUE(find_new_replays(std::nullopt, 0).empty());
    EXPECT_TRUE(find_new_replays(t / "lazer" / "osu!", 0).empty());
}

}  // namespace
