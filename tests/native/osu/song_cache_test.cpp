// The song cache folder: which files are entries, their order, the budget kept on store, and
// the count, the size and the clearing the View panel asks for.
#include "osu/songs/song_cache.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "fakes/native/osu_folders.h"

namespace {

using namespace osu;
using fakes::set_mtime_ns;
using fakes::sparse_file;
using fakes::TempFolder;
using fakes::write_file;

// One hour in nanoseconds, the unit set_mtime_ns takes: 3600 times 1'000'000'000.
constexpr std::int64_t HOUR = 3'600'000'000'000;

// Keeps the order of the rows, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> names(const std::vector<SongCacheFile>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.path.filename().string());
    return out;
}

// The names in the order the file system lists them.
std::vector<std::string> listing_order(const fs::path& dir) {
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        // readdir also reports the folder itself and its parent, which are never cache entries.
        if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
    return out;
}

TEST(SongCacheFiles, OnlyLowerCaseAudioFilesOldestFirst) {
    TempFolder t;
    const auto dir = t / "songs";
    write_file(dir / "1-10.audio", "ten");
    write_file(dir / "1-9.audio", "nine!");
    write_file(dir / "1-11.audio", "eleven");
    // Near misses: another extension, capitals, a name that is only ".audio", which counts as a
    // name without an extension, and one without a dot.
    for (const char* other : {"1-12.part", "1-13.AUDIO", "1-14.mp3", ".audio", "audio"})
        write_file(dir / other, "x");
    // A folder is not an entry even when its name fits.
    fs::create_directories(dir / "1-15.audio");
    // The times run against the order of the names: sorted as text, "1-10" and "1-11" would come
    // before "1-9", so only sorting by time passes.
    set_mtime_ns(dir / "1-10.audio", 10 * HOUR);
    set_mtime_ns(dir / "1-9.audio", 9 * HOUR);
    set_mtime_ns(dir / "1-11.audio", 11 * HOUR);
    const auto rows = song_cache_files(dir);
    EXPECT_EQ(names(rows), (std::vector<std::string>{"1-9.audio", "1-10.audio", "1-11.audio"}));
    EXPECT_EQ(rows[0].size, 5u);
    EXPECT_EQ(rows[0].last_write, 9 * HOUR);

    const auto info = song_cache_info(dir);
    EXPECT_EQ(info.count, 3u);
    // The sum of the three texts: 3 for "ten", 5 for "nine!" and 6 for "eleven".
    EXPECT_EQ(info.bytes, 14u);
    EXPECT_EQ(song_cache_info_json(info).dump(), R"({"count":3,"bytes":14})");

    // Clearing removes just what song_cache_files would list, so the near misses must all survive
    // it.
    song_cache_clear(dir);
    EXPECT_EQ(song_cache_info(dir).count, 0u);
    for (const char* other : {"1-12.part", "1-13.AUDIO", "1-14.mp3", ".audio", "audio"})
        EXPECT_TRUE(fs::exists(dir / other)) << other;
}

TEST(SongCacheFiles, EqualTimesKeepTheListingOrderAndNanosecondsCount) {
    TempFolder t;
    const auto dir = t / "songs";
    for (int i = 0; i < 6; ++i) write_file(dir / ("5-" + std::to_string(i) + ".audio"), "x");
    // Equal times leave the sort nothing to decide on, so the rows must stay as listed, which
    // takes a stable sort.
    for (const auto& n : listing_order(dir)) set_mtime_ns(dir / n, 7 * HOUR);
    std::vector<std::string> want = listing_order(dir);
    EXPECT_EQ(names(song_cache_files(dir)), want);
    // One nanosecond later is later.
    set_mtime_ns(dir / want.front(), 7 * HOUR + 1);
    // The file that is now newest moves from the front to the back, and the other five keep their
    // order.
    want.push_back(want.front());
    want.erase(want.begin());
    EXPECT_EQ(names(song_cache_files(dir)), want);
}

TEST(SongCacheFiles, MissingOrEmptyFolderIsNoEntries) {
    TempFolder t;
    EXPECT_TRUE(song_cache_files(t / "missing").empty());
    EXPECT_EQ(song_cache_info(t / "missing").bytes, 0u);
    // No cache folder at all behaves like an empty one, for reading and for clearing.
    EXPECT_EQ(song_cache_info(std::nullopt).count, 0u);
    song_cache_clear(t / "missing");
    song_cache_clear(std::nullopt);
    write_file(t / "file", "x");
    // A plain file where the folder should be also gives no entries instead of an error.
    EXPECT_TRUE(song_cache_files(t / "file").empty());
    EXPECT_EQ(songs_cache_dir(t.path()), t / "songs");
    EXPECT_EQ(songs_cache_dir(std::nullopt), std::nullopt);
}

TEST(SongCacheStore, DeletesTheLeastRecentlyUsedOthersUntilWithinBudget) {
    struct Song {
        std::string name;
        std::uint64_t size;
        std::int64_t time;
    };
    struct Case {
        std::string what;
        std::vector<Song> songs;  // the last one is the song just stored
        std::vector<std::string> left;
    };
    const std::uint64_t B = SONG_CACHE_BUDGET;
    // In the first case the total is B + 176. Deleting 1-1 leaves B + 76, still too much, and
    // deleting 1-2 leaves B - 24, so deletion stops there. The limit is inclusive, as a total of
    // exactly B deletes nothing. The song just stored is never deleted, even when it is the oldest
    // and too big by itself; the others all go first.
    const Case cases[] = {
        {"a store that passes the budget deletes the oldest first",
         {{"1-1.audio", 100, 1}, {"1-2.audio", 100, 2}, {"1-3.audio", B - 1024, 3},
          {"1-4.audio", 1000, 4}},
         {"1-3.audio", "1-4.audio"}},
        {"exactly the budget deletes nothing",
         {{"1-1.audio", B - 1000, 1}, {"1-2.audio", 1000, 2}},
         {"1-1.audio", "1-2.audio"}},
        {"a song played just now outlives newer unplayed ones",
         {{"1-1.audio", B / 2, 9}, {"1-2.audio", B / 2, 5}, {"1-3.audio", 10, 6}},
         {"1-1.audio", "1-3.audio"}},
        {"a song bigger than the budget stays alone, even when it is the oldest",
         {{"1-1.audio", 10, 5}, {"1-2.audio", 10, 6}, {"1-3.audio", B + 1, 1}},
         {"1-3.audio"}},
        {"part files neither count nor go",
         {{"1-1.part", B, 0}, {"1-2.audio", 10, 1}, {"1-3.audio", 10, 2}},
         {"1-1.part", "1-2.audio", "1-3.audio"}},
    };
    for (const auto& c : cases) {
        TempFolder t;
        const auto dir = t / "songs";
        for (const auto& s : c.songs) {
            // A sparse file reports its full size without filling the disk, which lets a case
            // reach the whole budget.
            sparse_file(dir / s.name, s.size);
            set_mtime_ns(dir / s.name, s.time * HOUR);
        }
        song_cache_store(dir, B, dir / c.songs.back().name);
        // Collected in the order of the case, not of the folder listing, so the comparison does
        // not depend on the file system.
        std::vector<std::string> left;
        for (const auto& s : c.songs)
            if (fs::exists(dir / s.name)) left.push_back(s.name);
        EXPECT_EQ(left, c.left) << c.what;
    }
}

TEST(SongCacheStore, AFileThatCannotGoStillCounts) {
    // Root ignores the folder's permissions, so the deletion below would succeed and prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root deletes from a read-only folder";
    TempFolder t;
    const auto dir = t / "songs";
    sparse_file(dir / "1-1.audio", 600);
    sparse_file(dir / "1-2.audio", 600);
    set_mtime_ns(dir / "1-1.audio", 1);
    set_mtime_ns(dir / "1-2.audio", 2);
    // Deleting a file needs write permission on its folder. Read and execute remain, so the files
    // can still be listed and measured.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // The two files make 1200 against a budget of 1000, so 1-1 is due to go but cannot. The store
    // must get through that failure, and both files stay listed.
    song_cache_store(dir, 1000, dir / "1-2.audio");
    EXPECT_EQ(song_cache_files(dir).size(), 2u);
    // Write access comes back so that the folder's contents can be deleted again.
    fs::permissions(dir, fs::perms::owner_all);
}

}  // namespace
