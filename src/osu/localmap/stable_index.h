// osu!stable's maps found by the MD5 of their .osu files. osu!stable names no file by
// checksum, so we keep our own index, stable-maps.json: every .osu file one level under the
// Songs folder with its size, modification second and MD5. A file is hashed again only when
// its size or second changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "osu/localmap/md5.h"
#include "osu/localmap/osu_head.h"

namespace osu {

struct OsuFileStamp {
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;  // whole seconds since 1970
    std::string md5;
    bool operator==(const OsuFileStamp&) const = default;
};

// Keyed by the .osu file's path: the Songs folder as given, "/", the set folder, "/", the file.
using StableMapIndex = std::unordered_map<std::string, OsuFileStamp>;

// Hashes one .osu file's bytes; tests count the calls.
using OsuHasher = std::function<std::string(std::string_view)>;

// Writes the text to a temporary file beside the target and renames it over the target, so a
// reader sees the old file or the new one, never half of one; false when that failed. The
// caller holds the file's own lock.
bool replace_file(const std::filesystem::path& target, std::string_view text);

// Never fails: an unreadable file or one of another shape is an empty index.
StableMapIndex stable_map_index_load(const std::filesystem::path& index_path);
// Walks the Songs folder, reusing the previous stamps that are still current, and rewrites
// the index file when anything changed or old entries are left over. None when the Songs
// folder cannot be listed (the file is then left alone).
std::optional<StableMapIndex> stable_map_index_build(const std::filesystem::path& songs_dir,
                                                     StableMapIndex previous,
                                                     const std::filesystem::path& index_path,
                                                     const OsuHasher& hash = md5_hex);
// The map whose .osu file has that MD5 (given in lower case).
std::optional<LocalMapHead> stable_map_lookup(const std::filesystem::path& songs_dir,
                                              std::string_view md5,
                                              const std::filesystem::path& index_path,
                                              const OsuHasher& hash = md5_hex);
// The BeatmapIDs of the wanted maps the index knows; rebuilds at most once.
std::unordered_map<std::string, std::int64_t> stable_map_entry(
    const std::filesystem::path& songs_dir, const std::unordered_set<std::string>& wanted,
    const std::filesystem::path& index_path, const OsuHasher& hash = md5_hex);

}  // namespace osu
