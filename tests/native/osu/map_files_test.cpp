// A beatmap's .osu text and song for the pages: where each is looked for in turn, the cache
// read, the ten minutes a failed beatmap is not asked for again, and the Songs-folder song.
#include "osu/maps/map_files.h"

#include <gtest/gtest.h>

#include "fakes/native/osu_folders.h"

namespace {

using namespace osu;
using namespace std::chrono_literals;
using fakes::TempFolder;
using fakes::write_file;

// Folds an answer into one string so that a single comparison covers both outcomes. The "fail: "
// prefix keeps a failure's text from passing for content.
template <class T>
std::string text_of(const Answer<T>& a) {
    if (const auto* f = std::get_if<Failure>(&a)) return "fail: " + f->text;
    return std::get<T>(a);
}

// Tests steer the loader through clock, mirror and songs; an empty optional means that source has
// nothing. The lambdas hold this object's address and read those fields at call time, so changes
// take effect on the next load, and the fixture must not be copied or moved.
struct OsuFixture {
    TempFolder t;
    // Stands still until a test moves it, so ten minutes can pass at once. It is declared before
    // misses, which reads it.
    std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
    OsuFileMisses misses{[this] { return clock; }};
    int fetches = 0;
    std::optional<std::string> mirror;
    std::optional<std::string> songs;
    OsuFileSources s;
    OsuFixture() {
        // The folders above this file are not made here; a test that wants a cached copy writes
        // one itself.
        s.cache_file = t / "cache" / "mireloquin-maps" / "b75.osu";
        // Skips any number of leading byte order marks, hence the loop. Only the local view is
        // shortened, so the caller's text keeps its marks.
        s.is_osu_text = [](std::string_view x) {
            while (x.starts_with("\xef\xbb\xbf")) x.remove_prefix(3);
            return x.starts_with("osu file format");
        };
        s.songs_text = [this](std::uint64_t, std::uint64_t) { return songs; };
        s.fetch = [this] {
            ++fetches;
            return mirror;
        };
    }
};

TEST(LoadOsuFile, SongsFolderThenCacheThenMirrors) {
    OsuFixture f;
    // A known set id does not help: without a beatmap id the load fails before any download.
    EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 0, 1)), "fail: no beatmap id");
    f.songs = "not even a header";  // taken from the Songs folder without the format test
    EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 75, 0)), "not even a header");
    f.songs.reset();
    // A valid cached copy answers by itself, so the fetch count stays at zero.
    write_file(f.s.cache_file, "\xef\xbb\xbf\xef\xbb\xbfosu file format v14\n");
    EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 75, 0)),
              "\xef\xbb\xbf\xef\xbb\xbfosu file format v14\n");  // the marks stay
    EXPECT_EQ(f.fetches, 0);
    // Each cached text is unusable in its own way: a web page, a header one letter short, and a
    // full header followed by a byte that is not UTF-8. The last would pass the header test alone,
    // so the loader must check the encoding too. The file is written anew each round because a
    // download may have replaced it.
    for (const std::string& bad : {std::string("<html>"), std::string("osu file forma"),
                                  std::string("osu file format\xff")}) {
        write_file(f.s.cache_file, bad);
        f.mirror = "osu file format v14";
        EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 75, 0)), "osu file format v14") << bad;
    }
    EXPECT_EQ(f.fetches, 3);
}

// The wait ends at exactly 600 seconds: at 599 the second call fails without a fetch, and one
// second later the third call asks the mirror again.
TEST(LoadOsuFile, AFailedBeatmapIsNotFetchedAgainFor600Seconds) {
    OsuFixture f;
    EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 75, 0)), "fail: map file not found");
    f.clock += 599s;
    EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 75, 0)), "fail: map file not found");
    EXPECT_EQ(f.fetches, 1);
    f.clock += 1s;
    f.mirror = "osu file format v14";
    EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 75, 0)), "osu file format v14");
    EXPECT_EQ(f.fetches, 2);
    // Another beatmap is not held back by this one's miss.
    EXPECT_FALSE(f.misses.recent(76));
}

TEST(LoadOsuFile, ACacheFolderThatCannotBeMadeIsTheSystemsText) {
    OsuFixture f;
    // A plain file stands where the cache folder has to be, so making the folder fails with
    // ENOTDIR, which is 20 on Linux. That text is reported in place of "map file not found",
    // although the mirror has nothing either.
    write_file(f.t / "cache", "a file");
    EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 75, 0)), "fail: Not a directory (os error 20)");
}

// Without the online link there is no download and no kept copy: the Songs folder alone answers.
TEST(LoadOsuFile, WithoutADownloadOnlyTheSongsFolder) {
    OsuFixture f;
    // An empty function switches off the cache as well as the download: the valid cached file
    // written next is not read.
    f.s.fetch = nullptr;
    write_file(f.s.cache_file, "osu file format v14");
    EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 75, 0)), "fail: map file not found");
    // The failure just before does not hold this back; the Songs folder is asked on each load.
    f.songs = "osu file format v9";
    EXPECT_EQ(text_of(load_osu_file(f.s, f.misses, 75, 0)), "osu file format v9");
}

TEST(LocalAudio, LookupMissesAndHits) {
    TempFolder t;
    write_file(t / "song.mp3", "local song");
    // Covers the three outcomes a lookup can have: a path to a real file, a path whose file has
    // since gone, and no entry. The last two both end in no audio, and so does having no lookup at
    // all.
    auto lookup = [&](const std::string& md5) -> std::optional<std::filesystem::path> {
        if (md5 == "0123456789abcdef0123456789abcdef") return t / "song.mp3";
        if (md5 == "ffffffffffffffffffffffffffffffff") return t / "gone.mp3";
        return std::nullopt;
    };
    EXPECT_EQ(map_audio_local(lookup, "0123456789abcdef0123456789abcdef").value_or(""), "local song");
    EXPECT_FALSE(map_audio_local(lookup, "ffffffffffffffffffffffffffffffff"));
    EXPECT_FALSE(map_audio_local(lookup, "not an md5"));
    EXPECT_FALSE(map_audio_local(nullptr, "0123456789abcdef0123456789abcdef"));
}

TEST(MapAudioFile, OnlyABareNameInTheSetFolder) {
    TempFolder t;
    write_file(t / "set" / "Audio.MP3", "song");
    // This file really exists one level above the set folder, so "../song.mp3" would find it if
    // the path were followed. Getting nothing shows that the name was refused.
    write_file(t / "song.mp3", "outside");
    // The first AudioFilename line wins and its value is trimmed, but a blank before the colon
    // makes the line no match. An empty name is refused, not read as the folder itself.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"[General]\r\nAudioFilename: Audio.MP3\r\n", "song"},
        {"AudioFilename: audio.mp3\n", "song"},  // case ignored when the exact name is not there
        {"Title: x\nAudioFilename:   Audio.MP3   \nAudioFilename: other\n", "song"},
        {"AudioFilename: ../song.mp3\n", std::nullopt},
        {"AudioFilename: sub/song.mp3\n", std::nullopt},
        {"AudioFilename: sub\\song.mp3\n", std::nullopt},
        {"AudioFilename:\n", std::nullopt},
        {"AudioFilename : Audio.MP3\n", std::nullopt},
        {"AudioFilename: missing.mp3\n", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(map_audio_file(t / "set", text), want) << text;
}

// Every source notes its name in asked when called, so the list at the end proves both the order
// and which sources were skipped.
TEST(LoadMapAudio, LocalIndexSongsFolderThenTheServiceCache) {
    std::vector<std::string> asked;
    MapAudioSources s;
    std::optional<std::string> local, songs;
    s.local_audio = [&](const std::string&) {
        asked.push_back("local");
        return local;
    };
    s.songs_audio = [&](std::uint64_t, std::uint64_t) {
        asked.push_back("songs");
        return songs;
    };
    s.songs_cache_dir = "/cache/songs";
    s.online_audio = [&](const fs::path&, std::uint64_t, std::uint64_t set) -> Answer<std::string> {
        asked.push_back("online");
        if (set == 0) return Failure{"no mapset to ask the server for"};
        return std::string("online song");
    };
    const std::string md5(32, 'a');
    local = "local song";
    EXPECT_EQ(text_of(load_map_audio(s, 0, 0, md5)), "local song");
    // With 33 characters this is no MD5, so the local source is skipped even though it would
    // answer, and the load goes on to the missing beatmap id.
    EXPECT_EQ(text_of(load_map_audio(s, 0, 0, md5 + "b")), "fail: no beatmap id");  // not asked
    // Now the local source is asked and has nothing; with beatmap id 0 the load stops there,
    // before the Songs folder.
    local.reset();
    EXPECT_EQ(text_of(load_map_audio(s, 0, 0, md5)), "fail: no beatmap id");
    songs = "songs song";
    EXPECT_EQ(text_of(load_map_audio(s, 5, 0, std::nullopt)), "songs song");
    songs.reset();
    // The online source's own failure text is passed through unchanged.
    EXPECT_EQ(text_of(load_map_audio(s, 5, 0, std::nullopt)),
              "fail: no mapset to ask the server for");
    EXPECT_EQ(text_of(load_map_audio(s, 5, 9, std::nullopt)), "online song");
    // The hit and the miss with a valid MD5 give the two "local" entries, the Songs hit gives one
    // "songs", and each of the last two loads gives "songs" then "online".
    EXPECT_EQ(asked, (std::vector<std::string>{"local", "local", "songs", "songs", "online",
                                               "songs", "online"}));
    // Set 9 got a song online a moment ago, so this failure comes from the missing folder alone:
    // without a place to keep the download, the online source is not used.
    s.songs_cache_dir.reset();
    EXPECT_EQ(text_of(load_map_audio(s, 5, 9, std::nullopt)), "fail: no cache folder");
}

}  // namespace
