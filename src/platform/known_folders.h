// Folders of the user's desktop that other programs fill.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The folder downloads land in: Downloads inside $USERPROFILE when that is set (tests set it),
// else the desktop's own download folder; none when neither is known.
std::optional<std::filesystem::path> user_downloads_folder();

}  // namespace platform
