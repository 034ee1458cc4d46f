// Map songs from the online service into the song cache, and .osu texts from the public beatmap
// mirrors into the program's cache, for plays whose map is not on this computer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "online/link_settings.h"

namespace online {

namespace fs = std::filesystem;

// Takes a URL and a file path; true when the file was downloaded completely.
using DownloadOperation = std::function<bool(const std::string& url, const fs::path& file)>;
// Trims the song cache to its budget, never deleting the file just stored.
using SongCacheStore =
    std::function<void(const fs::path& dir, std::uint64_t budget, const fs::path& stored)>;

struct BytesResult {
    std::optional<std::string> bytes;
    std::string failure;  // when bytes is empty
};

constexpr std::uint64_t kSongCacheBudget = 1'073'741'824;

// curl -L -f -s --connect-timeout 10 --max-time 180 -o FILE URL; true on exit code 0.
bool curl_download(const LinkSettings& settings, const std::string& url, const fs::path& file);

// The song of one map: from the cache ("{set}-{beatmap}.audio") or downloaded through a part
// file. Fetches of one song are serialised, so the second finds what the first stored.
BytesResult fetch_map_audio(const LinkSettings& settings, const fs::path& cache_dir,
                            std::uint64_t beatmap_id, std::uint64_t set_id, std::uint64_t budget,
                            const DownloadOperation& download, const SongCacheStore& store);

// fetch_map_audio with the 1 GiB budget and curl_download.
BytesResult map_audio_fetch_blocking(const LinkSettings& settings, const fs::path& cache_dir,
                                     std::uint64_t beatmap_id, std::uint64_t set_id,
                                     const SongCacheStore& store);

// One mirror download at a time, from the cache check to the end.
extern std::mutex MIRROR_FETCH_LOCK;

// "<cache root>/mireloquin-maps/b<id>.osu"; the cache root is the program's private cache folder.
fs::path osu_cache_file(const fs::path& cache_root, std::uint64_t beatmap_id);

// True for text that, after any leading U+FEFF, begins with "osu file format".
bool valid_osu_text(std::string_view text);

// The .osu text of a beatmap from the cache file or, failing that, from the two mirrors in
// order; a good mirror text replaces the cache file (through a temporary file and a rename).
std::optional<std::string> load_osu_file_blocking(const LinkSettings& settings,
                                                  const fs::path& cache_file,
                                                  std::uint64_t beatmap_id);

// Reads a whole file; nothing when it cannot be read.
std::optional<std::string> read_file_bytes(const fs::path& path);

}  // namespace online
