// app.json (the taskbar setting) and perf.json (smooth mode) in the application data folder.
// Both are compact JSON with members sorted by name, written atomically: a temporary file in the
// same folder, flushed, renamed over the old one, one lock per file around read-modify-write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "framework/result.h"

namespace shell {

std::optional<std::filesystem::path> app_json_path(
    const std::optional<std::filesystem::path>& data_dir);
std::optional<std::filesystem::path> perf_json_path(
    const std::optional<std::filesystem::path>& data_dir);

// False only when perf.json is an object whose "smooth" is the JSON boolean false.
bool smooth_mode_get(const std::optional<std::filesystem::path>& data_dir);
// Writes exactly {"smooth":true} or {"smooth":false}; the folder is created. An error is
// "The setting could not be saved: <system error text>".
framework::Status smooth_mode_set(const std::optional<std::filesystem::path>& data_dir, bool on);
// Sets TASKBAR_KEEP (even when the write fails), then "taskbar" in app.json keeping every other
// member; a file that is not a JSON object starts over as {}.
framework::Status taskbar_keep_set(const std::optional<std::filesystem::path>& data_dir, bool on);

// Only the file part of taskbar_keep_set.
framework::Status write_taskbar_setting(const std::optional<std::filesystem::path>& data_dir,
                                        bool on);

inline constexpr std::string_view SETTING_NOT_SAVED = "The setting could not be saved: ";

}  // namespace shell
