// A map set's storyboard for the pages: its .osb text, the list of its pictures, and one
// picture's file, checked to stay inside the set folder whatever path the page sends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace osu {

namespace fs = std::filesystem;

inline constexpr std::size_t STORYBOARD_MAX_FILES = 5000;
inline constexpr int STORYBOARD_MAX_DEPTH = 4;
inline constexpr std::uint64_t MAP_PICTURE_MAX_BYTES = 41'943'040;
inline constexpr std::string_view NOT_A_PICTURE_TEXT = "not a picture of this map";

struct StoryboardFiles {
    std::optional<std::string> osb;
    std::vector<std::string> files;  // lower case, "/" between folders, in byte order
};

// Ascending by bytes, a prefix first; stable.
void sort_by_bytes(std::vector<std::string>& texts);

// The first readable .osb of the set folder itself and the pictures (png, jpg, jpeg) down to
// four folders below it (links followed), at most 5,000 as the walk meets them.
StoryboardFiles collect_storyboard_files(const fs::path& set_folder);

// {"osb":..,"files":[..]}
nlohmann::ordered_json storyboard_files_json(const StoryboardFiles& files);

// The picture the page names, resolved one name at a time (exact, else ASCII case ignored),
// canonical and inside the set folder; else "not a picture of this map" or the system's text.
std::variant<fs::path, std::string> map_picture_file(const fs::path& set_folder,
                                                     std::string_view path);

}  // namespace osu
