// The song cache: map songs fetched from the online service, kept in "songs" in the local data
// folder as "{set}-{beatmap}.audio" within a byte budget, least recently used out first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace osu {

namespace fs = std::filesystem;

inline constexpr std::uint64_t SONG_CACHE_BUDGET = 1'073'741'824;

struct SongCacheFile {
    fs::path path;
    std::uint64_t size = 0;
    // st_mtim as one number of nanoseconds since 1970: the clock utimensat sets, which the
    // downloader's refresh of a served song uses too.
    std::int64_t last_write = 0;
};

// "<local data>/songs"; not created here.
std::optional<fs::path> songs_cache_dir(const std::optional<fs::path>& local_data_dir);

// Oldest first, equal times in listing order.
void sort_by_write_time(std::vector<SongCacheFile>& rows);

// The entries (names whose extension is exactly "audio"), oldest first; a folder that cannot be
// listed gives none, an item that cannot be looked at is passed over.
std::vector<SongCacheFile> song_cache_files(const fs::path& dir);

// After `keep` was put in place: deletes the oldest other entries while the total is above the
// budget. A file that cannot be deleted still counts; `keep` is never deleted.
void song_cache_store(const fs::path& dir, std::uint64_t budget, const fs::path& keep);

struct SongCacheInfo {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};
SongCacheInfo song_cache_info(const std::optional<fs::path>& dir);
// {"count":..,"bytes":..}
nlohmann::ordered_json song_cache_info_json(const SongCacheInfo& info);

// Deletes every entry, oldest first; failures are passed over. Part files and other files stay.
void song_cache_clear(const std::optional<fs::path>& dir);

}  // namespace osu
