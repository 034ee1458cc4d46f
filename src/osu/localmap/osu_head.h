// The few head fields of a .osu file the program needs (ids, audio file, background picture)
// and the record of one map found on this computer by the MD5 of its .osu file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace osu {

struct LocalMapHead {
    std::string osu;  // the whole .osu text
    std::optional<std::filesystem::path> audio;
    std::optional<std::filesystem::path> background;
    std::int64_t beatmap_id = 0;  // 0 when unknown
    std::int64_t set_id = 0;
};

// The value after "key:" on the first line that holds the key and a colon; an empty value
// there is none, and later lines are not tried.
std::optional<std::string> osu_head_field(std::string_view text, std::string_view key);
// That value as a positive whole number, else 0.
std::int64_t osu_number_field(std::string_view text, std::string_view key);
// "AudioFilename", refused when it could leave the map's folder.
std::optional<std::string> osu_audio_filename(std::string_view text);
// The picture of the first "0,0," line of the events section, when it is a .jpg, .jpeg or
// .png name that stays in the map's folder.
std::optional<std::string> osu_events_background(std::string_view text);
// The map at path, when its bytes have that MD5 (ASCII case ignored).
std::optional<LocalMapHead> parse_osu_head(const std::filesystem::path& path, std::string_view md5);

}  // namespace osu
