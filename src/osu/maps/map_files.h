// A beatmap's .osu text and its song for the pages: the player's own disk first (the Songs
// folder, our caches, the map lookup), then the mirrors and the online service. A beatmap the
// mirrors did not have is not asked for again for ten minutes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace osu {

namespace fs = std::filesystem;

struct Failure {
    std::string text;
};
template <class T>
using Answer = std::variant<T, Failure>;

// OSU_FILE_MISSES: beatmap ids whose download failed, each for 600 s on the monotonic clock.
class OsuFileMisses {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit OsuFileMisses(Clock now = [] { return std::chrono::steady_clock::now(); })
        : now_(std::move(now)) {}
    bool recent(std::uint64_t beatmap_id);
    void add(std::uint64_t beatmap_id);

  private:
    Clock now_;
    std::mutex lock_;
    std::vector<std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> misses_;
};
OsuFileMisses& osu_file_misses();

struct OsuFileSources {
    // The .osu text of the beatmap in osu!stable's Songs folder (set id 0: any set).
    std::function<std::optional<std::string>(std::uint64_t set_id, std::uint64_t beatmap_id)>
        songs_text;
    // With the online link: the kept copy (.../mireloquin-maps/b<id>.osu), how a kept text is
    // recognised and the mirrors' download under the fetch lock (re-reads the kept file first).
    // Without a download only the Songs folder is looked in.
    fs::path cache_file;
    std::function<bool(std::string_view text)> is_osu_text;
    std::function<std::optional<std::string>()> fetch;
};

Answer<std::string> load_osu_file(const OsuFileSources& s, OsuFileMisses& misses,
                                  std::uint64_t beatmap_id, std::uint64_t set_id);

// The song named by a bare AudioFilename of the .osu text, in the set folder (names matched
// exactly, else with ASCII case ignored); none for a name that could leave the folder.
std::optional<std::string> map_audio_file(const fs::path& set_folder, std::string_view osu_text);

// The audio path a local map lookup found for an MD5, if any.
using LocalAudioLookup = std::function<std::optional<fs::path>(const std::string& md5)>;
// The song of a map the local game data knows; nothing on any miss or read failure.
std::optional<std::string> map_audio_local(const LocalAudioLookup& lookup, const std::string& md5);

struct MapAudioSources {
    std::function<std::optional<std::string>(const std::string& md5)> local_audio;
    std::function<std::optional<std::string>(std::uint64_t beatmap_id, std::uint64_t set_id)>
        songs_audio;
    std::optional<fs::path> songs_cache_dir;
    std::function<Answer<std::string>(const fs::path& cache, std::uint64_t beatmap_id,
                                      std::uint64_t set_id)>
        online_audio;
};

Answer<std::string> load_map_audio(const MapAudioSources& s, std::uint64_t beatmap_id,
                                   std::uint64_t set_id, const std::optional<std::string>& md5);

}  // namespace osu
