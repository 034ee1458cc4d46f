/*
 * Answers questions about a Songs folder by listing it afresh on each call, with no state kept
 * between calls. map_folder and have_map start from the executable's path, derive the Songs folder
 * through songs_of and pass it to the two find functions. Those walk the folder with each_entry,
 * whose visitor returns false to stop early, and match set folders by the number that begins their
 * name. Entries that cannot be read are skipped and not reported.
 */
#include "osu/maps/map_folder.h"

#include <string_view>

#include "osu/installations/settings_files.h"
#include "osu/text.h"
#include "platform/read_file.h"

namespace osu {

namespace {

// The character after the number must be a space or the end: for set 12, "12" and "12 Artist"
// match but "123 Artist" does not.
bool names_set(std::string_view name, const std::string& set_text) {
    if (!name.starts_with(set_text)) return false;
    return name.size() == set_text.size() || name[set_text.size()] == ' ';
}

bool is_osu_file_name(const fs::path& name) {
    const std::string ext = name.extension().string();  // "" for a name that only begins with "."
    // The size test comes first, so substr(1) is never applied to an empty extension.
    return ext.size() == 4 && ascii_iequal(ext.substr(1), "osu");
}

// Compares whole lines, so looking for id 75 does not stop at "BeatmapID:750". A last line without
// a newline is tested too.
bool holds_id_line(std::string_view text, std::string_view id_line) {
    while (!text.empty()) {
        const auto cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (trim_unicode_space(line) == id_line) return true;
    }
    return false;
}

// The Songs folder's entries as the listing gives them; unreadable ones are left out.
template <class Visit>
void each_entry(const fs::path& dir, Visit visit) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // The error_code forms do not throw on a file system error. A folder that cannot be opened
    // gives no visits, and an error midway ends the walk as if the listing were complete.
    for (; !ec && it != end; it.increment(ec)) {
        if (!visit(*it)) return;
    }
}

fs::path songs_of(const fs::path& stable_dir) {
    // Settings that cannot be had are passed on as empty text, leaving the choice of folder to
    // stable_songs_dir.
    return stable_songs_dir(stable_user_cfg(stable_dir).value_or(""), stable_dir);
}

}  // namespace

std::optional<MapFolder> find_osu_by_beatmap_id(const fs::path& songs_dir, std::uint64_t set_id,
                                                std::uint64_t beatmap_id) {
    const std::string id_line = "BeatmapID:" + std::to_string(beatmap_id);
    const std::string set_text = std::to_string(set_id);
    std::optional<MapFolder> found;
    each_entry(songs_dir, [&](const fs::directory_entry& set) {
        // The name is tested before anything is opened, so a known set id spares reading the .osu
        // files of other sets. With set id 0 each folder is searched until a match.
        if (set_id != 0 && !names_set(utf8_lossy(set.path().filename().string()), set_text))
            return true;
        std::error_code ec;
        if (!set.is_directory(ec) || ec) return true;
        each_entry(set.path(), [&](const fs::directory_entry& file) {
            if (!is_osu_file_name(file.path().filename())) return true;
            auto bytes = platform::read_file(file.path());
            if (!bytes) return true;
            std::string text = utf8_lossy(*bytes);
            if (!holds_id_line(text, id_line)) return true;
            found = MapFolder{set.path(), std::move(text)};
            // Ends only the inner walk; the outer visitor then sees found and stops as well.
            return false;
        });
        return !found;
    });
    return found;
}

std::optional<MapFolder> map_folder(const std::optional<fs::path>& stable_exe, std::uint64_t set_id,
                                    std::uint64_t beatmap_id) {
    // A bare file name such as "osu!.exe" has no parent path, so there is no installation folder
    // to search.
    if (!stable_exe || !stable_exe->has_parent_path()) return std::nullopt;
    return find_osu_by_beatmap_id(songs_of(stable_exe->parent_path()), set_id, beatmap_id);
}

bool find_stable_set_folder(const fs::path& songs_dir, std::uint64_t set_id) {
    if (set_id == 0) return false;
    const std::string set_text = std::to_string(set_id);
    bool found = false;
    each_entry(songs_dir, [&](const fs::directory_entry& e) {
        // Overwritten on each visit, which is sound because the walk stops at the first true.
        found = names_set(utf8_lossy(e.path().filename().string()), set_text);
        return !found;
    });
    return found;
}

std::optional<bool> have_map(const std::optional<fs::path>& stable_exe, const RunningOsu& running,
                             std::uint64_t set_id) {
    if (!stable_exe || !stable_exe->has_parent_path()) return std::nullopt;
    // Only a running client that is not known to be osu!stable blocks the answer; with no process
    // at all the folder is still searched.
    if (running.process && !running.stable) return std::nullopt;
    return find_stable_set_folder(songs_of(stable_exe->parent_path()), set_id);
}

}  // namespace osu
