// Saved videos and the actions on one saved file: listing, opening, showing in its folder,
// copying for a chat program, and moving a saved video or recording to the trash. The desktop
// calls are handed in, so the rules run without a desktop.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace replay {

namespace fs = std::filesystem;

// [{"path","name","size","ms"}] of the regular .mp4 files directly in the folder (never links),
// newest first; `name` without its last extension.
std::string list_saved_videos(const fs::path& folder);

// The path when it has one of the extensions (any ASCII case) and names a regular file (links
// followed); else nothing.
std::optional<fs::path> existing_file_with(std::string_view path,
                                           std::initializer_list<std::string_view> extensions);

inline constexpr std::string_view VIDEO_GONE = "the video is not there any more";
inline constexpr std::string_view FILE_GONE = "the file is not there any more";

// A desktop call: nothing when it worked, else the system's error text.
using DesktopCall = std::function<std::optional<std::string>(const fs::path&)>;

std::optional<std::string> open_video(std::string_view path, const DesktopCall& open_file);
std::optional<std::string> reveal_video(std::string_view path, const DesktopCall& show_in_folder);

// The saved file that `path` resolves to when delete_rec may trash it (an .mp4 directly in the
// videos folder, an .osrec directly in the recordings folder, however spelled), else the text.
std::variant<fs::path, std::string> deletable_saved_file(const fs::path& videos_dir,
                                                         std::string_view path);
// The resolved file goes to the trash, so a link swapped in after the check is not followed.
std::optional<std::string> delete_rec(const std::variant<fs::path, std::string>& videos_dir,
                                      std::string_view path, const DesktopCall& trash);

}  // namespace replay
