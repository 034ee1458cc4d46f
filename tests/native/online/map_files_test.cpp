// Map songs into the song cache and .osu texts from the mirrors.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/native/fake_http.h"
#include "online/map_files.h"

namespace fs = std::filesystem;
using online::LinkSettings;

namespace {

// Checks that song and .osu fetches serve a cached file without going to the network, admit only
// acceptable downloads to the cache, and share one transfer between simultaneous callers. The song
// tests hand fetch_map_audio a FakeDownload operation in place of curl; the redirect and mirror
// tests run the real curl against a local FakeHttp server. Each test owns a TempDir as its cache
// root, so a file written there beforehand is what the fetch finds, and what the fetch leaves
// there is what the assertions read. Server replies are scripted before the call that will ask for
// them.
class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("mireloquin-online-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        // Process ids are reused, so a run that died before its destructor may have left a
        // directory of this name; stale files in it would count as cache hits.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    // Shared by all instances, so several directories made by one process get different names.
    static inline int counter_ = 0;
    fs::path path_;
};

void write_file(const fs::path& p, const std::string& data) {
    // An ofstream does not create missing folders; without this the write would fail silently.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

std::string read_file(const fs::path& p) { return online::read_file_bytes(p).value_or("<none>"); }

// A download that writes `size` bytes and reports the outcome it is told to, counting calls.
struct FakeDownload {
    // Large enough to be accepted: the size cases below refuse 1000 bytes and take 1001.
    std::size_t size = 2000;
    bool result = true;
    std::atomic<int> calls{0};
    std::string last_url;
    online::DownloadOperation op() {
        // The operation keeps a pointer to this object, so the object must outlive it, and size
        // and result are read when it runs, not when op() is called.
        return [this](const std::string& url, const fs::path& file) {
            ++calls;
            last_url = url;
            // Holds the first download open long enough for the other threads of the simultaneous
            // test to arrive while it runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The file is written even when the outcome is false, so a failed download leaves
            // something behind for the fetch to clean up.
            std::ofstream(file, std::ios::binary) << std::string(size, 'm');
            return result;
        };
    }
};

const LinkSettings kSettings{"/usr/bin/curl", "https://service.test", "", ""};

}  // namespace

TEST(FetchMapAudio, CachedSongComesBackAndIsTouched) {
    TempDir dir;
    // The file name is the set id, then the map id, while the call below passes the map id 1234
    // first and the set id 77 second.
    fs::path song = dir.path() / "77-1234.audio";
    write_file(song, "cached song");
    ::timespec old_times[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, song.c_str(), old_times, 0);
    FakeDownload download;
    auto r = online::fetch_map_audio(kSettings, dir.path(), 1234, 77, online::kSongCacheBudget,
                                     download.op(), {});
    ASSERT_TRUE(r.bytes);
    EXPECT_EQ(*r.bytes, "cached song");
    EXPECT_EQ(download.calls, 0);
    struct stat st {};
    ::stat(song.c_str(), &st);
    // The file's times were set to 1000 seconds after the epoch, so a greater value shows that the
    // cache hit renewed them.
    EXPECT_GT(st.st_mtim.tv_sec, 1000);
    EXPECT_EQ(read_file(song), "cached song");  // touching never empties it
}

TEST(FetchMapAudio, SetZero) {
    TempDir dir;
    FakeDownload download;
    // Set 0 is refused before the download starts, but only after the cache lookup: the second
    // call finds 0-5.audio and returns it.
    auto none = online::fetch_map_audio(kSettings, dir.path(), 5, 0, 1, download.op(), {});
    EXPECT_FALSE(none.bytes);
    EXPECT_EQ(none.failure, "no mapset to ask the server for");
    EXPECT_EQ(download.calls, 0);
    write_file(dir.path() / "0-5.audio", "zero set");
    auto cached = online::fetch_map_audio(kSettings, dir.path(), 5, 0, 1, download.op(), {});
    EXPECT_EQ(cached.bytes.value_or(""), "zero set");
}

TEST(FetchMapAudio, DownloadSizeAndOutcome) {
    struct Case {
        std::size_t size;
        bool result;
        bool stored;
    };
    // The size limit is exclusive: 1000 bytes are refused and 1001 stored. The 5000-byte case is
    // big enough and fails on its outcome alone.
    for (Case c : {Case{1000, true, false}, Case{1001, true, true}, Case{5000, false, false}}) {
        TempDir dir;
        FakeDownload download;
        download.size = c.size;
        download.result = c.result;
        int store_calls = 0;
        // The songs folder does not exist yet, so the fetch has to create it for the download to
        // land.
        auto r = online::fetch_map_audio(
            kSettings, dir.path() / "songs", 9, 3, 123, download.op(),
            [&](const fs::path& d, std::uint64_t budget, const fs::path& stored) {
                ++store_calls;
                EXPECT_EQ(d, dir.path() / "songs");
                EXPECT_EQ(budget, 123u);
                EXPECT_EQ(stored, dir.path() / "songs" / "3-9.audio");
            });
        EXPECT_EQ(download.last_url, "https://service.test/api/map-audio/3?b=9");
        // The partial file must be gone after success and failure alike.
        EXPECT_FALSE(fs::exists(dir.path() / "songs" / "3-9.part")) << c.size;
        if (c.stored) {
            ASSERT_TRUE(r.bytes);
            EXPECT_EQ(r.bytes->size(), c.size);
            EXPECT_EQ(store_calls, 1);
        } else {
            EXPECT_EQ(r.failure, "the song could not be downloaded") << c.size;
            EXPECT_FALSE(fs::exists(dir.path() / "songs" / "3-9.audio"));
            EXPECT_EQ(store_calls, 0);
        }
    }
}

TEST(FetchMapAudio, TwoFetchesOfOneSongDownloadOnce) {
    TempDir dir;
    FakeDownload download;
    std::vector<std::thread> threads;
    std::atomic<int> got{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            auto r = online::fetch_map_audio(kSettings, dir.path(), 1, 2, online::kSongCacheBudget,
                                             download.op(), {});
            if (r.bytes && r.bytes->size() == 2000) ++got;
        });
    }
    // The threads use locals of this test by reference, so they must end before the counts are
    // read and the locals destroyed.
    for (auto& t : threads) t.join();
    EXPECT_EQ(got, 4);
    EXPECT_EQ(download.calls, 1);
}

TEST(CurlDownload, StatusRedirectAndNoPartLeft) {
    fakes::FakeHttp server;
    server.script("/api/map-audio/1", {404, "no song"});
    // Audio downloads follow a redirect; the 1500 bytes at /final also clear the size limit.
    server.script("/api/map-audio/2", {302, "", {{"Location", "/final"}}});
    server.script("/final", {200, std::string(1500, 'a')});
    LinkSettings settings{"/usr/bin/curl", server.base(), "", ""};
    TempDir dir;
    auto missing = online::map_audio_fetch_blocking(settings, dir.path(), 10, 1, {});
    EXPECT_EQ(missing.failure, "the song could not be downloaded");
    EXPECT_FALSE(fs::exists(dir.path() / "1-10.part"));
    auto moved = online::map_audio_fetch_blocking(settings, dir.path(), 10, 2, {});
    ASSERT_TRUE(moved.bytes);
    EXPECT_EQ(moved.bytes->size(), 1500u);
}

TEST(OsuText, Validity) {
    EXPECT_TRUE(online::valid_osu_text("osu file format v14\n"));
    // Repeated byte order marks before the header are skipped; other leading text, as in the HTML
    // case, is not.
    EXPECT_TRUE(online::valid_osu_text("\xEF\xBB\xBF\xEF\xBB\xBFosu file format v3"));
    EXPECT_FALSE(online::valid_osu_text("osu file forma"));
    EXPECT_FALSE(online::valid_osu_text("<html>osu file format"));
    EXPECT_FALSE(online::valid_osu_text(""));
}

class MirrorTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, and settings reads the base addresses of both
    // servers, so they must stand above it.
    fakes::FakeHttp first, third;
    TempDir dir;
    LinkSettings settings{"/usr/bin/curl", "https://service.test", first.base(), third.base()};
    fs::path cache() const { return online::osu_cache_file(dir.path(), 42); }
};

TEST_F(MirrorTest, CacheWithMarkIsUsedWithoutAMirror) {
    std::string text = "\xEF\xBB\xBFosu file format v14\n[General]\n";
    write_file(cache(), text);
    EXPECT_EQ(online::load_osu_file_blocking(settings, cache(), 42).value_or(""), text);
    EXPECT_EQ(first.request_count() + third.request_count(), 0u);
}

TEST_F(MirrorTest, HtmlInTheCacheIsReplacedFromTheFirstMirror) {
    // A cached file without the osu header counts as missing and is overwritten.
    write_file(cache(), "<html>rate limited</html>");
    first.script("/osu/42", {200, "osu file format v14\nfrom first"});
    EXPECT_EQ(online::load_osu_file_blocking(settings, cache(), 42).value_or(""),
              "osu file format v14\nfrom first");
    EXPECT_EQ(read_file(cache()), "osu file format v14\nfrom first");
    auto reqs = first.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].header("user-agent"), "Mireloquin");
}

TEST_F(MirrorTest, FallsToTheSecondMirror) {
    struct Case {
        fakes::FakeReply first_reply;
    };
    // Each first reply fails for its own reason: a 404 whose body would be valid, a header one
    // letter short, and an HTML page.
    for (Case c : {Case{{404, "osu file format v14"}}, Case{{200, "osu file forma"}},
                   Case{{200, "<!doctype html>"}}}) {
        // The previous round cached the third server's text; left in place, it would answer this
        // round without asking a mirror.
        fs::remove(cache());
        first.script("/osu/42", c.first_reply);
        third.script("/api/osu/42", {200, "osu file format v9\nthird"});
        EXPECT_EQ(online::load_osu_file_blocking(settings, cache(), 42).value_or(""),
                  "osu file format v9\nthird");
    }
}

TEST_F(MirrorTest, BothFailWritesNothing) {
    first.script("/osu/42", {500, "down"});
    third.script("/api/osu/42", {404, "missing"});
    EXPECT_FALSE(online::load_osu_file_blocking(settings, cache(), 42));
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(MirrorTest, SimultaneousCallsAskTheMirrorOnce) {
    fakes::FakeReply slow{200, "osu file format v14\nslow"};
    // Keeps the first request open while the other two threads make the same call.
    slow.delay_ms = 200;
    first.script("/osu/42", slow);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            if (online::load_osu_file_blocking(settings, cache(), 42).value_or("") ==
                "osu file format v14\nslow")
                ++good;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 3);
    EXPECT_EQ(first.request_count(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(cache().parent_path().c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: the cache folder is open to its
    // owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
