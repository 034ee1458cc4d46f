// The replay folders of both clients and of the player's own choice, the newest replays of this
// PC (osu!lazer's file store included), and the replays osu!stable wrote since a given time.
// Every listing takes names from readdir and, for the names it keeps, type, time and size from
// one fstatat without following links.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "replay/osr.h"

namespace replay {

namespace fs = std::filesystem;

// Where each client keeps its files, as the osu! installations know them.
struct ClientPlaces {
    std::optional<fs::path> stable_exe;  // osu!stable's executable
    std::optional<fs::path> lazer_data;  // osu!lazer's data folder
};

struct ReplayFolderCandidate {
    std::string key;        // "lazer", "stable", "datar", "x0".."x11"
    fs::path path;
    std::string path_text;  // an added folder's text exactly as the page sent it
};

// lazer exports, stable Replays, stable Data/r, then the first 12 added folders, never merged.
std::vector<ReplayFolderCandidate> replay_folder_candidates(const ClientPlaces& places,
                                                            const std::vector<std::string>& extra);
// [{"key","path","files":[{"name","ms","size"}]}] of the candidates that are folders; regular
// files whose name's text after its last "." (the whole name without one) is osr or osrec in
// any case, newest first.
std::string scan_replay_folders(const std::vector<ReplayFolderCandidate>& candidates);

struct RecentReplayFolder {
    fs::path path;
    bool lazer = false;
};
// stable Data/r, then lazer exports, those that are folders now.
std::vector<RecentReplayFolder> recent_replay_folders(const ClientPlaces& places);

// One store file as the walk meets it: its full path, and its name in the open folder.
struct StoreFile {
    const std::string& path;
    int dir_fd;
    const char* name;
};

// Runs body(0) .. body(n - 1), maybe on several threads at once, and returns when all are done.
using ForEach = std::function<void(std::size_t n, const std::function<void(std::size_t)>& body)>;
void for_each_in_turn(std::size_t n, const std::function<void(std::size_t)>& body);

// The verdicts on osu!lazer's store files, for the life of the process. Only a verdict of a full
// head read is kept; a file that could not be read is looked at again next time.
class StoreVerdicts {
  public:
    using HeadReader = std::function<OsrHead(const StoreFile&)>;
    // The reader may be called from several threads at once.
    explicit StoreVerdicts(HeadReader reader = [](const StoreFile& f) {
        return read_osr_head_at(f.dir_fd, f.name);
    }) : reader_(std::move(reader)) {}
    // The verdicts on one folder's files, in their order. The lock is held only to look the
    // files up and to record new verdicts, never through a read, so a scan never waits on
    // another's disk; the heads still unknown are read through `each`. Two scans that meet the
    // same new file at once may both read it: the verdict recorded first stands.
    std::vector<bool> are_replays(const std::vector<StoreFile>& files,
                                  const ForEach& each = for_each_in_turn);

  private:
    // `pending`: met by a scan whose read has not answered yet (or could not read the file);
    // the file counts as unknown until a verdict replaces it. A scan takes its place in the map
    // with one lookup, and keeps it for the verdict (a map's elements stay where they are).
    enum class Verdict : unsigned char { pending, replay, other };
    HeadReader reader_;
    std::mutex mutex_;
    std::unordered_map<std::string, Verdict> verdicts_;
};

inline constexpr std::int64_t STORE_WINDOW_SECONDS = 5'184'000;  // 60 days
inline constexpr std::uint64_t RECENT_REPLAYS_MAX = 300;

// [{"path","ms","size","lazer","store"}], newest first (stable sort), at most
// limit (1 for 0, 300 at most) entries. `now` is the wall clock at the call.
std::string recent_replays_scan(const std::vector<RecentReplayFolder>& folders,
                                const std::optional<fs::path>& store, std::uint64_t limit,
                                const struct timespec& now, StoreVerdicts& verdicts);

// The .osr files (lower-case extension) beside the executable in Data/r written after since_ms,
// oldest first, equal times by path bytes.
std::vector<std::string> find_new_replays(const std::optional<fs::path>& osu_exe,
                                          std::uint64_t since_ms);

}  // namespace replay
