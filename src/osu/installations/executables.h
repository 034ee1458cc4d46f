// The osu! executables the program hands things to: the installed osu!lazer (to launch it, list
// it and install skins into it) and the osu! that should receive a link or a map file (the
// running one, else a default installation). Neither reports an error: none means nothing was
// found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/processes.h"

namespace osu {

namespace fs = std::filesystem;

// The osu!lazer executable: the one clients.json remembers (when it still exists), else
// <local>/osulazer/current/osu!.exe, else <local>/osulazer/osu!.exe, where <local> is
// local_user_folder() ($LOCALAPPDATA, else the XDG data folder). `data_dir` is the application
// data folder that holds clients.json.
std::optional<fs::path> find_lazer_exe(const std::optional<fs::path>& data_dir);

// The first process of this user (uid) named osu!.exe or osu!lazer.exe (ASCII case ignored):
// its executable path, or none when it has no known path (later processes are not looked at).
// A process of another user, or one whose owner is unknown, never counts: the program would
// start that file with the player's rights.
std::optional<fs::path> running_osu_exe(const std::vector<platform::ProcessInfo>& processes,
                                        std::uint32_t uid);

// The running osu! (the caller takes one fresh listing per call), else <local>/osulazer/current/osu!.exe, else
// <local>/osu!/osu!.exe; clients.json and <local>/osulazer/osu!.exe are not consulted.
std::optional<fs::path> current_osu_exe(const std::vector<platform::ProcessInfo>& processes,
                                        std::uint32_t uid,
                                        const std::optional<fs::path>& local_folder);

}  // namespace osu
