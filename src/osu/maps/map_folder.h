// osu!stable's set folders found by id, without any index: the folder of a beatmap with the
// text of its .osu file, whether a set's folder is there, and the have_map question.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace osu {

namespace fs = std::filesystem;

// The set folder's path (the Songs folder joined with its name) and the whole .osu text.
using MapFolder = std::pair<fs::path, std::string>;

// The first set folder (set id 0: any; else one named S or "S <anything>") holding a .osu file
// with the line "BeatmapID:<id>" (white space around the line ignored, none inside). Entries of
// the Songs folder that are not folders (an .osz waiting to be imported) are passed over, and a
// .osu file with bytes that are not UTF-8 is read with each bad byte replaced, so neither hides
// a map that is there.
std::optional<MapFolder> find_osu_by_beatmap_id(const fs::path& songs_dir, std::uint64_t set_id,
                                                std::uint64_t beatmap_id);

// The same in the Songs folder of the osu!stable installation whose executable is given.
std::optional<MapFolder> map_folder(const std::optional<fs::path>& stable_exe, std::uint64_t set_id,
                                    std::uint64_t beatmap_id);

// Whether an entry of the Songs folder (file or folder) is named for the set; set 0 is never.
bool find_stable_set_folder(const fs::path& songs_dir, std::uint64_t set_id);

// What one look at the running osu! found.
struct RunningOsu {
    bool process = false;  // an osu! process is known
    bool window = false;   // and one of its windows was found
    bool stable = false;   // its executable path is known and is not osu!lazer's
};

// have_map: none without osu!stable or while another osu! (or one without a known path) runs,
// else whether the set's folder is in the Songs folder.
std::optional<bool> have_map(const std::optional<fs::path>& stable_exe, const RunningOsu& running,
                             std::uint64_t set_id);

}  // namespace osu
