/*
 * Answers "which map has this MD5" from osu!lazer's data folder. realm_find_lazer_map loads
 * client.realm, asks the realm reader for the matching row, follows that row's hash into the file
 * store and hashes the bytes it finds there before believing them. Only then is the text parsed,
 * and the audio and picture names it holds are resolved through the same row's file list, since
 * files in the store carry hashes and not names.
 */
#include "osu/localmap/lazer_map.h"

#include <cstdint>
#include <limits>

#include "osu/localmap/local_map.h"
#include "osu/localmap/md5.h"
#include "osu/realm/lazer_tables.h"
#include "osu/text.h"
#include "platform/read_file.h"

namespace osu {

fs::path lazer_store_path(const fs::path& data_dir, std::string_view hash) {
    return data_dir / "files" / std::string(hash.substr(0, 1)) / std::string(hash.substr(0, 2)) /
           std::string(hash);
}

bool is_store_hash(std::string_view hash) {
    if (hash.size() != 64) return false;
    for (const char c : hash)
        if (!is_hex_digit(c)) return false;
    return true;
}

std::optional<fs::path> lazer_set_file(const std::vector<realm::NamedFile>& files,
                                       const fs::path& data_dir, std::string_view name) {
    for (const auto& f : files) {
        if (f.filename.size() != name.size() || !ascii_iequal(f.filename, name)) continue;
        if (!is_store_hash(f.hash)) continue;
        const fs::path path = lazer_store_path(data_dir, f.hash);
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) return path;
        return std::nullopt;
    }
    return std::nullopt;
}

framework::Result<std::optional<LocalMapHead>> realm_find_lazer_map(const fs::path& data_dir,
                                                                    std::string_view md5) {
    // The largest 64-bit number as the cap means no size is refused: the whole database is held in
    // memory for the query.
    const CappedRead db =
        read_capped_file(data_dir / "client.realm", std::numeric_limits<std::uint64_t>::max());
    if (!db.bytes) return framework::fail(db.failure);
    auto found = realm::realm_beatmap_sets(*db.bytes, md5);
    if (!found) return framework::fail(found.error());
    if (!found.value()) return std::optional<LocalMapHead>{};
    const realm::RealmMapFiles& row = *found.value();
    // Checked before the hash becomes a path. A malformed hash counts as "map not there", not as a
    // failure.
    if (!is_store_hash(row.hash)) return std::optional<LocalMapHead>{};
    const auto bytes = platform::read_file(lazer_store_path(data_dir, row.hash));
    if (!bytes) return std::optional<LocalMapHead>{};
    // Hashed from the raw bytes, before utf8_lossy, which may replace bytes and so change the
    // digest.
    const std::string digest = md5_hex(*bytes);
    if (digest.size() != md5.size() || !ascii_iequal(digest, md5))
        return std::optional<LocalMapHead>{};
    LocalMapHead map;
    map.osu = utf8_lossy(*bytes);
    if (const auto audio = osu_audio_filename(map.osu))
        map.audio = lazer_set_file(row.files, data_dir, *audio);
    if (const auto background = osu_events_background(map.osu))
        map.background = lazer_set_file(row.files, data_dir, *background);
    // The row's id wins when positive. With 0 or -1 in the row and "BeatmapID:75" in the text the
    // result is 75; with neither it is 0, unknown.
    map.beatmap_id = row.beatmap_id > 0 ? row.beatmap_id : osu_number_field(map.osu, "BeatmapID");
    map.set_id = row.set_id > 0 ? row.set_id : osu_number_field(map.osu, "BeatmapSetID");
    return std::optional<LocalMapHead>{std::move(map)};
}

}  // namespace osu
