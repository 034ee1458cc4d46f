// A map found on this computer by the MD5 of its .osu file: osu!lazer's database first, then
// osu!stable's Songs folder through our index. The last eight finds and, for ten minutes, every
// MD5 that was not found are remembered, so a replay list does not search the disk per row.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "osu/localmap/osu_head.h"

namespace osu {

namespace fs = std::filesystem;

inline constexpr std::uint64_t MAP_BACKGROUND_MAX_BYTES = 31'457'280;

// ASCII capitals lowered; then exactly 32 hexadecimal digits, else none.
std::optional<std::string> normalise_md5(std::string_view md5);

// Where a search looks. Each finder may be empty (that client is not searched).
struct MapLookupSources {
    std::function<std::optional<fs::path>()> lazer_data_dir;
    // osu!lazer's map for an MD5 in its data folder; a failure of its own is none here.
    std::function<std::optional<LocalMapHead>(const fs::path& data_dir, const std::string& md5)>
        lazer_find;
    std::function<std::optional<fs::path>()> stable_exe;
    // The local data folder, home of stable-maps.json.
    std::function<std::optional<fs::path>()> local_data_dir;
    // stable_map_lookup unless a test counts the searches.
    std::function<std::optional<LocalMapHead>(const fs::path& songs, const std::string& md5,
                                              const fs::path& index)>
        stable_find;
};

class MapLookup {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit MapLookup(Clock now = [] { return std::chrono::steady_clock::now(); })
        : now_(std::move(now)) {}

    enum class Remembered { found, missing, unknown };
    // A look at the lists only, without waiting for a running search.
    Remembered remembered(const std::string& md5, LocalMapHead* found = nullptr);

    // Never fails: every problem on the way is none, remembered as a miss for 600 s.
    std::optional<LocalMapHead> find(const MapLookupSources& sources, std::string_view md5);

  private:
    std::optional<LocalMapHead> search(const MapLookupSources& sources, const std::string& md5);

    Clock now_;
    std::mutex search_lock_;  // MAP_LOOKUP_LOCK: one search on disk at a time
    std::mutex finds_lock_;
    std::deque<std::pair<std::string, LocalMapHead>> finds_;  // oldest first, at most 8
    std::mutex misses_lock_;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> misses_;
};

// The program's one lookup.
MapLookup& map_lookup();

// {"osu":..,"beatmap_id":..,"set_id":..,"song":..}, or null.
nlohmann::ordered_json local_map_json(const std::optional<LocalMapHead>& map);

// A whole file read after its size was checked against the cap.
struct CappedRead {
    std::optional<std::string> bytes;
    std::string failure;  // the system's error text, or "too big"
};
CappedRead read_capped_file(const fs::path& path, std::uint64_t cap);

// The background picture's bytes: "no picture" without a map or picture, "too big" above
// 31,457,280 bytes (the size is looked at before anything is read), else file errors as the
// system words them.
CappedRead read_map_background(const std::optional<LocalMapHead>& map);

}  // namespace osu
