// The start hooks of this desktop, for starting and stopping tosu: a detached start in tosu's
// folder and its own session, process start times from /proc, SIGKILL by process id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "framework/result.h"
#include "tosu/start.h"

namespace tosu {

// Started with the folder as its working folder, in a session of its own (so it outlives the
// program); reaped in the background. Its process id, or the system's error text.
framework::Result<std::uint32_t> launch_detached(const std::filesystem::path& exe,
                                                 const std::filesystem::path& dir);

// /proc/<pid>/stat's start (clock ticks after boot) plus /proc/stat's btime, in milliseconds
// since 1970; nothing when the process is gone or has ended (a zombie counts as ended).
std::optional<std::uint64_t> process_start_ms(std::uint32_t pid);

// The hooks of this machine; the files and events come from the caller.
StartHooks machine_start_hooks(std::optional<std::filesystem::path> tosu_json,
                               std::function<std::optional<std::filesystem::path>()> find,
                               std::function<void(std::string_view, nlohmann::json)> emit,
                               std::optional<std::filesystem::path> local_data_dir);

}  // namespace tosu
