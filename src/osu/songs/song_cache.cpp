/*
 * Lists, trims, counts and empties a folder of cached songs. No index is kept: each operation
 * takes a fresh listing from song_cache_files, so the files' own sizes and write times are the
 * only state. The listing comes sorted by write time, which lets song_cache_store delete from the
 * front.
 */
#include "osu/songs/song_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace osu {
namespace {

// Only the last dot counts: "1-2.audio" is an entry, while "1-2.audio.part" and ".audio" are not.
bool is_entry_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "audio";
}

}  // namespace

std::optional<fs::path> songs_cache_dir(const std::optional<fs::path>& local_data_dir) {
    if (!local_data_dir) return std::nullopt;
    return *local_data_dir / "songs";
}

void sort_by_write_time(std::vector<SongCacheFile>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const SongCacheFile& a, const SongCacheFile& b) {
        return a.last_write < b.last_write;
    });
}

std::vector<SongCacheFile> song_cache_files(const fs::path& dir) {
    std::vector<SongCacheFile> rows;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return rows;
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (!is_entry_name(name)) continue;
        // Size and time from the folder's own descriptor, without opening the file.
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
        // The seconds are widened to 64 bits before the multiplication, so it cannot overflow a
        // narrower time type.
        rows.push_back({dir / std::string(name), static_cast<std::uint64_t>(st.st_size),
                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                            st.st_mtim.tv_nsec});
    }
    ::closedir(d);
    sort_by_write_time(rows);
    return rows;
}

// With a budget of 10 and sizes 4, 5 and 6, the last being keep, the total goes from 15 to 11 to 6
// and stops. It can stay above the budget when keep alone is larger.
void song_cache_store(const fs::path& dir, std::uint64_t budget, const fs::path& keep) {
    const auto rows = song_cache_files(dir);
    std::uint64_t total = 0;
    for (const auto& r : rows) total += r.size;
    for (const auto& r : rows) {
        if (total <= budget) break;
        // Paths are compared as written, so keep must be built from the same dir.
        if (r.path == keep) continue;
        std::error_code ec;
        if (fs::remove(r.path, ec) && !ec) total -= r.size;
    }
}

SongCacheInfo song_cache_info(const std::optional<fs::path>& dir) {
    SongCacheInfo info;
    if (!dir) return info;
    for (const auto& r : song_cache_files(*dir)) {
        ++info.count;
        info.bytes += r.size;
    }
    return info;
}

nlohmann::ordered_json song_cache_info_json(const SongCacheInfo& info) {
    nlohmann::ordered_json j;
    j["count"] = info.count;
    j["bytes"] = info.bytes;
    return j;
}

void song_cache_clear(const std::optional<fs::path>& dir) {
    if (!dir) return;
    for (const auto& r : song_cache_files(*dir)) {
        std::error_code ec;
        // The error_code overload reports a failure without throwing, so the loop goes on to the
        // next file.
        fs::remove(r.path, ec);
    }
}

}  // namespace osu
