// The collections of both clients on this PC for the playlists page: osu!stable's collection.db,
// then osu!lazer's collections in client.realm, each with the beatmap ids of its maps as far as
// this PC knows them (osu!lazer's database first, osu!stable's map index for the rest).
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/result.h"
#include "osu/installations/collection_db.h"

namespace osu {

namespace fs = std::filesystem;

struct OsuCollection {
    std::string from;               // "stable" or "lazer"
    std::vector<std::int64_t> ids;  // per MD5 in collection order, only those with an id
    std::uint64_t maps = 0;         // every MD5 of the collection, duplicates counted
    std::string name;
};

// osu!lazer's collections as the same record as osu!stable's.
framework::Result<std::vector<StableCollection>> lazer_collections(std::string_view realm_bytes);

// MD5 to beatmap id (> 0): osu!lazer's online ids first; osu!stable's index (which may rebuild
// from the Songs folder) only for the MD5s left, and only when there are any.
std::unordered_map<std::string, std::int64_t> map_ids_by_md5(
    const std::unordered_set<std::string>& wanted, const std::optional<std::string>& realm_bytes,
    const std::optional<fs::path>& songs_dir, const fs::path& index_path);

struct CollectionSources {
    std::optional<fs::path> stable_exe;      // find_stable_exe
    std::optional<fs::path> lazer_data_dir;  // lazer_data_dir
    std::optional<fs::path> local_data_dir;  // home of stable-maps.json
};

// Every non-empty collection, osu!stable's first. A missing or damaged file of one client only
// drops that client's part; the one failure is a local data folder that cannot be named.
framework::Result<std::vector<OsuCollection>> osu_collections_blocking(const CollectionSources& s);

// [{"from":..,"ids":[..],"maps":..,"name":..}, ...]
nlohmann::ordered_json osu_collections_json(const std::vector<OsuCollection>& list);

}  // namespace osu
