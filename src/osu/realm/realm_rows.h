// Row readers of the osu!lazer classes the program uses (Beatmap, BeatmapSet,
// BeatmapCollection, Skin, RealmNamedFileUsage, File). Each reads the columns it needs once per
// cluster leaf and adds the rows it wants to a context that its table reader owns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "osu/localmap/md5_wanted.h"
#include "osu/realm/realm_tables.h"
#include "shell/lazer_rows.h"

namespace osu::realm {

using NamedFile = shell::LazerNamedFile;
using RealmSkin = shell::LazerSkinRow;

struct RealmCollection {
    std::string name;
    std::vector<std::string> md5s;  // 32 characters each, lower case, in list order
};

// What read_beatmap_full_row finds: the map's file hash, its set's object key and OnlineID.
struct FoundBeatmap {
    std::string hash;
    std::uint64_t set_key = 0;
    std::int64_t online_id = -1;
};

struct FoundBeatmapSet {
    std::vector<std::int64_t> usage_keys;
    std::int64_t online_id = -1;
    bool delete_pending = false;
};

using WantedKeys = std::unordered_set<std::uint64_t>;
using UsageMap = std::unordered_map<std::uint64_t, std::pair<std::uint64_t, std::string>>;
using FileHashMap = std::unordered_map<std::uint64_t, std::string>;

// OnlineIDs by the entries of an Md5Wanted: ids[i] for entry i, 0 while not found.
struct Md5OnlineIds {
    std::vector<std::int64_t> ids;
    std::size_t found = 0;  // the entries with an id
};

// The readers keep references to the file, the table and their contexts: all must outlive
// the walk.
// `found` must hold one id per wanted entry.
RealmRowReader read_beatmap_row(RealmFile& file, const RealmTable& table,
                                const Md5Wanted& wanted, Md5OnlineIds& found);
RealmRowReader read_beatmap_full_row(RealmFile& file, const RealmTable& table,
                                     const std::string& wanted_md5,
                                     std::optional<FoundBeatmap>& slot);
RealmRowReader read_beatmap_set_row(RealmFile& file, const RealmTable& table,
                                    std::uint64_t wanted_key, std::optional<FoundBeatmapSet>& slot);
RealmRowReader read_collection_row(RealmFile& file, const RealmTable& table,
                                   std::vector<RealmCollection>& out);
RealmRowReader read_skin_row(RealmFile& file, const RealmTable& table,
                             std::vector<RealmSkin>& skins,
                             std::vector<std::vector<std::int64_t>>& file_keys);
RealmRowReader read_named_file_row(RealmFile& file, const RealmTable& table,
                                   const WantedKeys& wanted, UsageMap& found);
RealmRowReader read_file_row(RealmFile& file, const RealmTable& table, const WantedKeys& wanted,
                             FileHashMap& found);

}  // namespace osu::realm
