// What the program asks of osu!lazer's client.realm: the online ids of many maps, the
// collections, the skins with their files, and one map with its set's files. Each call opens
// the bytes afresh, keeps nothing, and gives a whole answer or the one failure text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/result.h"
#include "osu/realm/realm_rows.h"

namespace osu::realm {

struct NamedFileList {
    std::vector<NamedFile> files;  // in the order of the usage list
    std::uint64_t missing = 0;
};

struct RealmMapFiles {
    std::string hash;  // the Beatmap's Hash, lower case, 64 characters
    std::vector<NamedFile> files;
    std::int64_t beatmap_id = 0;  // 0 when unknown
    std::int64_t set_id = 0;
};

// The OnlineID (> 0) of each wanted MD5 found, by wanted entry; a stored MD5 of either ASCII
// case matches. Of two rows with one MD5 the later in the walk wins.
framework::Result<Md5OnlineIds> realm_beatmaps(std::string_view bytes, const Md5Wanted& wanted);
// The same answer as a map from lower-case MD5 text to OnlineID, for callers that want one.
std::unordered_map<std::string, std::int64_t> md5_online_id_map(const Md5Wanted& wanted,
                                                                const Md5OnlineIds& ids);
// A database without the collections table has none: that is no failure.
framework::Result<std::vector<RealmCollection>> realm_collections(std::string_view bytes);
framework::Result<std::vector<RealmSkin>> realm_skins(std::string_view bytes);
// The map with that MD5 (any ASCII case) and its set's files; nothing when not found.
framework::Result<std::optional<RealmMapFiles>> realm_beatmap_sets(std::string_view bytes,
                                                                   std::string_view md5);
// Lists of RealmNamedFileUsage keys resolved to file names and stored hashes.
RealmResult<std::vector<NamedFileList>> realm_named_files(
    RealmGroup& group, const std::vector<std::vector<std::int64_t>>& lists);

}  // namespace osu::realm
