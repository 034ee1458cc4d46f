// A video the page exports arrives in pieces (each with its offset) and is finished with its
// head: pieces collect in a part file in the program's private cache folder, and the finished
// MP4 (head, then the pieces) lands under a free name in the videos folder.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace replay {

namespace fs = std::filesystem;

// "x-at": an optional "+" then decimal digits that fit in 64 bits; anything else is the largest
// value, which never matches a count of received bytes.
std::uint64_t parse_x_at(std::string_view text);

// 1 to 64 ASCII letters and digits.
bool video_id_ok(std::string_view id);

inline constexpr std::int64_t STALE_PART_SECONDS = 86'400;
inline constexpr std::size_t VIDEO_COPY_BUFFER = 1'048'576;

class PendingVideos {
  public:
    using Clock = std::function<std::time_t()>;
    explicit PendingVideos(Clock now = [] { return std::time(nullptr); }) : now_(std::move(now)) {}
    ~PendingVideos();
    PendingVideos(const PendingVideos&) = delete;
    PendingVideos& operator=(const PendingVideos&) = delete;

    // Appends a piece; nothing, or the failure text. `parts_dir` is looked up by the caller only
    // when needed (a new video), so its failure is the text of that lookup.
    std::optional<std::string> store_part(
        const std::function<std::variant<fs::path, std::string>()>& parts_dir, std::string_view id,
        std::uint64_t at, std::string_view bytes);
    // Writes head + pieces into a free "<stem>.mp4" in the videos folder: its path, or the text.
    std::variant<fs::path, std::string> finish(const fs::path& videos_dir, std::string_view id,
                                               std::string_view name, std::string_view head);
    void drop(std::string_view id);

    static std::string part_name(std::string_view id);

  private:
    struct Pending {
        fs::path path;
        int fd = -1;
        std::uint64_t written = 0;
    };
    void forget(std::map<std::string, Pending>::iterator it);
    void clear_stale(const fs::path& dir);

    Clock now_;
    std::mutex mutex_;
    std::map<std::string, Pending> pending_;
};

}  // namespace replay
