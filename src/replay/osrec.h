// The program's own recording files (.osrec): the line "Mireloquin replay 1", one line holding
// the recording's card as a JSON object, then the recording's text as one gzip stream. Saved
// ones lie in the recordings folder; any file may be read back once its head checks out.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace replay {

namespace fs = std::filesystem;

inline constexpr std::string_view OSREC_MAGIC = "Mireloquin replay 1\n";
inline constexpr std::size_t REC_HEAD_LIMIT = 1'048'576;   // the card line lies within it
inline constexpr std::uint64_t REC_MAX_BYTES = 268'435'456;  // 256 MiB

// The payload's offset (just past the card line's line feed), or nothing when the bytes do not
// start with the magic line and one line holding a JSON object (spaces, tabs and carriage
// returns around it; valid UTF-8; nesting at most 128 deep).
std::optional<std::size_t> rec_header_len(std::string_view bytes);

// The card of the file at the path, from its first 1 MiB; nothing when it is no recording.
std::optional<nlohmann::json> read_rec_head(const fs::path& path);

// Saves the bytes under a free name made from `name` in the folder (created when missing): the
// saved path, or the failure text.
std::variant<fs::path, std::string> store_rec(const fs::path& folder, std::string_view name,
                                              std::string_view bytes);

// [{"path","size","ms","card"}] of the folder's .osrec files with a good head, newest first.
std::string list_saved_recs(const fs::path& folder);

struct RecRead {
    std::optional<std::string> bytes;
    std::string error;
};
RecRead read_rec(std::string_view path_argument);

}  // namespace replay
