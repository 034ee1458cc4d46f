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
// $XDG_RUNTIME_DIR/<identifier>; without XDG_RUNTIME_DIR (a login without a session manager)
// <$TMPDIR or /tmp>/<identifier>-<uid>, a folder ensure_private_folder makes ours alone.
Result<std::filesystem::path> app_runtime_dir(std::string_view identifier);
// Makes the folder (mode 0700) when it is missing, then checks with lstat that it is a folder,
// not a link, and this user's; our own folder with a looser mode is made 0700.
Status ensure_private_folder(const std::filesystem::path& dir);
// Whether an existing folder is this user's alone: a folder, not a link, no group or other bits.
Status check_private_folder(const std::filesystem::path& dir);
// $HOME
Result<std::filesystem::path> home_dir();

}  // namespace framework
