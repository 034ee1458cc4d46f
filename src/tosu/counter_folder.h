// The program's counter in tosu's static folder: a folder "mireloquin" with metadata.txt (which
// carries the ownership marker) and index.html, a page that finds the local stream server on its
// ten ports and shows its all-overlays page over the whole counter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace tosu {

inline constexpr std::string_view COUNTER_FOLDER = "mireloquin";
inline constexpr std::string_view COUNTER_MARKER = "mireloquin-app-counter";

std::string counter_metadata();
// The page for a stream key (its hex digits only).
std::string counter_page_html(std::string_view key);

// Ours: a real folder (no link) whose metadata.txt holds the marker.
bool counter_folder_is_ours(const std::filesystem::path& folder);
// True when the counter folder exists and is not ours.
bool counter_folder_state(const std::filesystem::path& static_dir);
bool counter_page_current(const std::filesystem::path& static_dir, std::string_view key);

// A foreign folder with something in it is moved aside to "mireloquin.backup-<seconds>".
framework::Result<std::filesystem::path> install_counter_folder(
    const std::filesystem::path& static_dir, std::string_view key, std::uint64_t now_seconds);
// True when ours was removed; false when there was nothing of ours. Links are never followed.
framework::Result<bool> remove_counter_folder(const std::filesystem::path& static_dir);

}  // namespace tosu
