/*
 * Finds a beatmap's .osu text and its audio by trying sources in order, local ones before online
 * ones, and returning the first that answers. load_osu_file and load_map_audio do this through
 * functions supplied by the caller, several of which may be unset. A failed .osu fetch is recorded
 * in OsuFileMisses, whose mutex guards the list, and this holds back further fetches for a while.
 * map_audio_file and map_audio_local do the actual reading of audio from disk.
 */
#include "osu/maps/map_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include "osu/localmap/osu_head.h"
#include "osu/text.h"
#include "platform/os_error.h"
#include "platform/read_file.h"

namespace osu {
namespace {

constexpr auto MISS_LIFETIME = std::chrono::seconds(600);
constexpr std::string_view NOT_FOUND = "map file not found";

}  // namespace

bool OsuFileMisses::recent(std::uint64_t beatmap_id) {
    std::lock_guard hold(lock_);
    const auto now = now_();
    // Each question first drops expired entries, which keeps the list from growing for good. The
    // age is cut to whole seconds: 599.9 s counts as 599 and stays, 600 goes. An entry stamped at
    // or after the current time is kept.
    std::erase_if(misses_, [&](const auto& m) {
        return now > m.second &&
               std::chrono::duration_cast<std::chrono::seconds>(now - m.second) >= MISS_LIFETIME;
    });
    for (const auto& m : misses_)
        if (m.first == beatmap_id) return true;
    return false;
}

void OsuFileMisses::add(std::uint64_t beatmap_id) {
    std::lock_guard hold(lock_);
    // An id may be listed twice; each entry expires by its own time, so the newest one decides how
    // long the id stays blocked.
    misses_.emplace_back(beatmap_id, now_());
}

OsuFileMisses& osu_file_misses() {
    static OsuFileMisses misses;
    return misses;
}

Answer<std::string> load_osu_file(const OsuFileSources& s, OsuFileMisses& misses,
                                  std::uint64_t beatmap_id, std::uint64_t set_id) {
    if (beatmap_id == 0) return Failure{"no beatmap id"};
    if (s.songs_text)
        if (auto text = s.songs_text(set_id, beatmap_id)) return std::move(*text);
    // Without a download there is no kept copy either.
    if (!s.fetch) return Failure{std::string(NOT_FOUND)};
    std::error_code ec;
    // Made before the fetch so that the folder for the kept copy exists; if it cannot be made, the
    // request ends here.
    fs::create_directories(s.cache_file.parent_path(), ec);
    if (ec) return Failure{platform::os_error_text(ec)};
    // A kept copy that fails either test is treated as absent and the request goes on to the
    // fetch. is_osu_text is called unchecked, so it must be set whenever fetch is.
    if (auto cached = platform::read_file(s.cache_file))
        if (platform::utf8_valid(*cached) && s.is_osu_text(*cached)) return std::move(*cached);
    // Asked only after the disk, so a map that has since arrived there is found even within the
    // 600 seconds.
    if (misses.recent(beatmap_id)) return Failure{std::string(NOT_FOUND)};
    if (auto text = s.fetch()) return std::move(*text);
    misses.add(beatmap_id);
    return Failure{std::string(NOT_FOUND)};
}

std::optional<std::string> map_audio_file(const fs::path& set_folder, std::string_view osu_text) {
    std::optional<std::string> name;
    std::string_view rest = osu_text;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = trim_unicode_space(rest.substr(0, lf));
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
        if (!line.starts_with("AudioFilename:")) continue;
        // 14 is the length of "AudioFilename:", so "AudioFilename: audio.mp3" gives "audio.mp3".
        // Only the first such line counts, even if its value is empty.
        name = std::string(trim_unicode_space(line.substr(14)));
        break;
    }
    // The test is purely textual, so a harmless-looking "a..b.mp3" is refused as well.
    if (!name || name->empty() || name->find("..") != std::string::npos ||
        name->find('/') != std::string::npos || name->find('\\') != std::string::npos)
        return std::nullopt;
    fs::path file = set_folder / *name;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        // osu! on Windows never had to spell the name as the file system does.
        if (DIR* d = ::opendir(set_folder.c_str())) {
            // The entry's name is valid only until the next readdir or closedir, so it is copied
            // into the path at once.
            while (const dirent* e = ::readdir(d)) {
                if (ascii_iequal(e->d_name, *name)) {
                    file = set_folder / e->d_name;
                    break;
                }
            }
            ::closedir(d);
        }
    }
    return platform::read_file(file);
}

std::optional<std::string> map_audio_local(const LocalAudioLookup& lookup, const std::string& md5) {
    if (!lookup) return std::nullopt;
    const std::optional<fs::path> audio = lookup(md5);
    if (!audio) return std::nullopt;
    return platform::read_file(*audio);
}

// The checksum is tried before the beatmap id is required, so a map without an id can still be
// found locally. Only its length is tested; any other length skips that source.
Answer<std::string> load_map_audio(const MapAudioSources& s, std::uint64_t beatmap_id,
                                   std::uint64_t set_id, const std::optional<std::string>& md5) {
    if (md5 && md5->size() == 32 && s.local_audio)
        if (auto bytes = s.local_audio(*md5)) return std::move(*bytes);
    if (beatmap_id == 0) return Failure{"no beatmap id"};
    if (s.songs_audio)
        if (auto bytes = s.songs_audio(beatmap_id, set_id)) return std::move(*bytes);
    if (!s.songs_cache_dir) return Failure{"no cache folder"};
    // Called unchecked: online_audio must be set whenever songs_cache_dir is.
    return s.online_audio(*s.songs_cache_dir, beatmap_id, set_id);
}

}  // namespace osu
