// osu! replay files (.osr): the test of a file's first 39 bytes (mode, game version, the map's
// MD5 as an osu! string) and the read that hands a replay's bytes to a page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace replay {

namespace fs = std::filesystem;

inline constexpr std::size_t OSR_HEAD_BYTES = 39;
inline constexpr std::uint64_t REPLAY_MAX_BYTES = 8u * 1024 * 1024;

// True when the 39 bytes read as an .osr head.
bool osr_head_ok(std::string_view head);

// The verdict on a file's head. `unsure`: it could not be opened or held fewer than 39 bytes at
// that moment (osu!lazer may be writing it), so a later look may answer otherwise.
enum class OsrHead { replay, other, unsure };
OsrHead read_osr_head(const fs::path& path);
// The same for the entry `name` of an open folder.
OsrHead read_osr_head_at(int dir_fd, const char* name);

// The head test of a file: false also when it cannot be read.
bool looks_like_osr(const fs::path& path);

// The bytes of a replay file for a page, or the failure text.
struct ReplayRead {
    std::optional<std::string> bytes;
    std::string error;
};
ReplayRead read_replay(std::string_view path_argument);

inline constexpr std::string_view NOT_IN_DATA_R = "not a replay in osu!'s Data/r folder";
// A replay osu!stable kept of a score: "osr" exactly, directly in a folder named exactly "r".
bool stable_score_replay_path(const fs::path& path);
// The bytes of such a file for the upload (the path as given, untrimmed). At most max_bytes are
// read: a larger file answers too_big.
struct UploadRead {
    std::optional<std::string> bytes;
    std::string error;
    bool too_big = false;
};
UploadRead read_upload_replay(std::string_view path, std::size_t max_bytes);

inline constexpr std::size_t UPLOAD_MAX_BYTES = 4'194'304;
// Reads such a file and hands it to `send` (bytes, only_rooms, keep = false, token), whose
// answer, or a failure text in its place, is the upload's. A file past the upload's limit is
// not read whole: one byte more than the limit stands for it, so the upload's own checks
// (the token first) answer as they would for the whole file.
template <class Send>
auto upload_replay_file(std::string_view path, bool only_rooms, const std::string& token,
                        Send&& send) -> decltype(send(std::string(), only_rooms, false, token)) {
    using Answer = decltype(send(std::string(), only_rooms, false, token));
    UploadRead read = read_upload_replay(path, UPLOAD_MAX_BYTES);
    if (!read.bytes && !read.too_big) return Answer(std::move(read.error));
    const std::string bytes =
        read.too_big ? std::string(UPLOAD_MAX_BYTES + 1, '\0') : std::move(*read.bytes);
    return send(bytes, only_rooms, false, token);
}

}  // namespace replay
