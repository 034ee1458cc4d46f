// Where tosu is: the remembered place, a running tosu, then one level below each search root.
// Whatever the process list or the folders show is handed in, so tests choose both.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"
#include "platform/processes.h"

namespace tosu {

// tosu's executable names: the Windows build's, and this system's own.
inline constexpr std::string_view TOSU_EXE = "tosu.exe";
inline constexpr std::string_view TOSU_EXE_HERE = "tosu";
inline constexpr std::string_view OVERLAY_EXE = "tosu-ingame-overlay.exe";
inline constexpr std::string_view OVERLAY_EXE_HERE = "tosu-ingame-overlay";

bool is_tosu_name(std::string_view name);
bool is_overlay_name(std::string_view name);

struct FindInputs {
    // A fresh list of every process.
    std::function<std::vector<platform::ProcessInfo>()> processes;
    // The search roots, built afresh for each search.
    std::function<std::vector<std::filesystem::path>()> roots;
};

// The inputs of this machine: the process list, the drive roots, then for each of USERPROFILE,
// LOCALAPPDATA and ProgramFiles (else $HOME, the local data folder, /opt) its Downloads, its
// Desktop and itself.
FindInputs machine_find_inputs(const std::optional<std::filesystem::path>& local_data_dir);

// The roots from drive roots and the three folders (each nothing when not known).
std::vector<std::filesystem::path> search_roots(
    const std::vector<std::string>& drives,
    const std::vector<std::optional<std::filesystem::path>>& folders);

// The remembered `path` of tosu.json when something is there, else a running tosu's executable,
// else the first "<root>/<entry starting with tosu>/tosu.exe" (or "tosu") that exists. A path
// found by the last two is stored in tosu.json.
std::optional<std::filesystem::path> find_tosu_exe(
    const std::optional<std::filesystem::path>& tosu_json, const FindInputs& in);

// tosu_set_path's rule: the trimmed, unquoted text names tosu's executable or a folder holding
// it. The accepted path, or the refusal.
framework::Result<std::filesystem::path> accept_tosu_path(std::string_view text);
inline constexpr std::string_view NOT_TOSU_TEXT =
    "that isn't tosu.exe \u2014 give the path of tosu.exe (or its folder)";

}  // namespace tosu
