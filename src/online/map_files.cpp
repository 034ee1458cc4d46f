/*
 * Finds songs and .osu texts in the cache and downloads them when they are missing there. Both
 * paths take a lock first, look at the cache under it and only then start a download, so a caller
 * that waited can use what the one before it stored. Songs are locked one by one and go through a
 * part file and a rename; .osu texts share one lock and are checked before they are kept. Failures
 * come back as a text for songs and as nullopt for .osu files.
 */
#include "online/map_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>

#include "online/curl.h"
#include "platform/child_process.h"
#include "platform/atomic_write.h"
#include "platform/os_error.h"
#include "platform/key_locks.h"
#include "platform/text.h"

namespace online {

std::mutex MIRROR_FETCH_LOCK;

namespace {

// One lock per song name while its fetch runs.
platform::KeyLocks<std::string>& song_locks() {
    static platform::KeyLocks<std::string> locks;
    return locks;
}

}  // namespace

std::optional<std::string> read_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

bool curl_download(const LinkSettings& settings, const std::string& url, const fs::path& file) {
    CurlRequest curl;
    // -f turns an HTTP error status into a non-zero exit code, so an error page is not taken for a
    // song.
    curl.args = {"-L", "-f", "-s", "--connect-timeout", "10", "--max-time", "180",
                 "-o", file.string(), url};
    CurlOutcome outcome = run_curl(settings, curl);
    return outcome.waited && outcome.exit_code == 0;
}

BytesResult fetch_map_audio(const LinkSettings& settings, const fs::path& cache_dir,
                            std::uint64_t beatmap_id, std::uint64_t set_id, std::uint64_t budget,
                            const DownloadOperation& download, const SongCacheStore& store) {
    const std::string stem = std::to_string(set_id) + "-" + std::to_string(beatmap_id);
    const fs::path cache_file = cache_dir / (stem + ".audio");
    const fs::path part_file = cache_dir / (stem + ".part");
    auto lock = song_locks().get(stem);
    std::lock_guard<std::mutex> guard(*lock);

    if (auto bytes = read_file_bytes(cache_file)) {
        // Touch the song so the oldest-first trim takes it last. The time is set without
        // opening the file for writing: a truncating open would empty the song for good.
        const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::utimensat(AT_FDCWD, cache_file.c_str(), times, 0);
        return {std::move(bytes), {}};
    }
    // Tested only after the cache, so a song already stored under set 0 is still found.
    if (set_id == 0) return {std::nullopt, "no mapset to ask the server for"};

    std::error_code ec;
    fs::create_directories(cache_dir, ec);
    if (ec) return {std::nullopt, platform::os_error_text(ec)};

    const std::string url = settings.service_base + "/api/map-audio/" + std::to_string(set_id) +
                            "?b=" + std::to_string(beatmap_id);
    bool fetched = download(url, part_file);
    std::uintmax_t size = fetched ? fs::file_size(part_file, ec) : 0;
    // file_size returns the largest possible value on an error, so the size test alone would let a
    // missing file through; ec catches it. A 1000-byte answer is refused, one of 1001 bytes is
    // kept.
    if (!fetched || ec || size < 1001) {
        fs::remove(part_file, ec);
        return {std::nullopt, "the song could not be downloaded"};
    }
    // Both names lie in one folder, so the rename puts the finished song in place in one step, and
    // a download still running is not seen under the .audio name.
    fs::rename(part_file, cache_file, ec);
    if (ec) return {std::nullopt, platform::os_error_text(ec)};
    if (store) store(cache_dir, budget, cache_file);
    if (auto bytes = read_file_bytes(cache_file)) return {std::move(bytes), {}};
    return {std::nullopt, platform::os_error_text(errno ? errno : EIO)};
}

BytesResult map_audio_fetch_blocking(const LinkSettings& settings, const fs::path& cache_dir,
                                     std::uint64_t beatmap_id, std::uint64_t set_id,
                                     const SongCacheStore& store) {
    auto download = [&settings](const std::string& url, const fs::path& file) {
        return curl_download(settings, url, file);
    };
    return fetch_map_audio(settings, cache_dir, beatmap_id, set_id, kSongCacheBudget, download,
                           store);
}

fs::path osu_cache_file(const fs::path& cache_root, std::uint64_t beatmap_id) {
    return cache_root / "mireloquin-maps" / ("b" + std::to_string(beatmap_id) + ".osu");
}

bool valid_osu_text(std::string_view text) {
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    while (text.substr(0, 3) == kBom) text.remove_prefix(3);
    return text.substr(0, 15) == "osu file format";
}

std::optional<std::string> load_osu_file_blocking(const LinkSettings& settings,
                                                  const fs::path& cache_file,
                                                  std::uint64_t beatmap_id) {
    // Held across both mirrors, each limited to 20 seconds, so another caller can wait some 40
    // seconds behind one slow fetch.
    std::lock_guard<std::mutex> guard(MIRROR_FETCH_LOCK);
    if (auto cached = read_file_bytes(cache_file)) {
        // A cached file that fails either test is not an error: the mirrors are asked and a good
        // text overwrites it.
        if (platform::utf8_valid(*cached) && valid_osu_text(*cached)) return cached;
    }
    const std::string id = std::to_string(beatmap_id);
    const std::string urls[] = {settings.mirror_first + "/osu/" + id,
                                settings.mirror_third + "/api/osu/" + id};
    for (const std::string& url : urls) {
        CurlRequest curl;
        curl.args = {"-L", "-f", "-s", "--connect-timeout", "10", "--max-time", "20",
                     "-A", "Mireloquin", url};
        CurlOutcome outcome = run_curl(settings, curl);
        if (!outcome.waited || outcome.exit_code != 0) continue;
        // The repaired text is what gets stored; raw bytes that are not UTF-8 would fail the cache
        // test above on each later call.
        std::string text = platform::utf8_lossy(outcome.out);
        if (!valid_osu_text(text)) continue;
        std::error_code ec;
        fs::create_directories(cache_file.parent_path(), ec);
        // Trouble with the folder or the write costs only the cache, and the text is still
        // returned.
        if (!ec) fs::permissions(cache_file.parent_path(), fs::perms::owner_all, ec);
        (void)platform::write_file_atomically(cache_file, text, nullptr, 0600);
        return text;
    }
    return std::nullopt;
}

}  // namespace online
