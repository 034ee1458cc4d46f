// The program's per-user folders. APPDATA and LOCALAPPDATA are honoured when set (tests set them),
// else the XDG folders; each joined with the application identifier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace framework {

inline constexpr std::string_view unknown_path_text = "unknown path";

// $APPDATA/<identifier>, else $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);
// $LOCALAPPDATA/<identifier>, else the same folder as app_data_dir.
Result<std::filesystem::path> app_local_data_dir(std::string_view identifier);
// <local data>/logs
Result<std::filesystem::path> app_log_dir(std::string_view identifier);
// $XDG_CACHE_HOME/<identifier>, else ~/.cache/<identifier>.
Result<std::filesystem::path> app_cache_dir(std::string_view identifier);
// $XDG_RUNTIME_DIR/<identifier>; there is none without XDG_RUNTIME_DIR.
Result<std::filesystem::path> app_runtime_dir(std::string_view identifier);
// $HOME
Result<std::filesystem::path> home_dir();

}  // namespace framework
