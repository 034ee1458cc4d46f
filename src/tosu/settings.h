// tosu.json: what the program knows of tosu and the player's tosu choices, one compact JSON line
// with the keys in byte order, keys the program does not know kept. The lookup cache behind
// tosu_info lives here too.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace tosu {

// <data folder>/tosu.json, the folder created first; nothing when there is no folder or it
// cannot be made.
std::optional<std::filesystem::path> tosu_json_path(
    const std::optional<std::filesystem::path>& data_dir);

// The whole file as parsed; no file, unreadable bytes, text that is not UTF-8 or not one JSON
// document all read as {}. Another top level is returned as it stands (every key then missing).
nlohmann::json read_tosu_json(const std::optional<std::filesystem::path>& file);

// Stores one key, keeping every other. A top level that is not an object starts over as {}.
// Fails with the system's error text when the file could not be written; no path: nothing
// written, no failure.
framework::Status set_tosu_json(const std::optional<std::filesystem::path>& file,
                                std::string_view key, nlohmann::json value);

// The file's text for a value: compact, keys in byte order, no final line end.
std::string tosu_json_text(const nlohmann::json& object);

// Typed reads; a missing key counts as null.
bool read_flag_default_true(const nlohmann::json& settings, std::string_view key);  // admin, ...
bool read_flag_default_false(const nlohmann::json& settings, std::string_view key);
std::optional<std::string> read_text(const nlohmann::json& settings, std::string_view key);
// task_v: current only as the integer 2 (2.0 is not).
bool task_version_current(const nlohmann::json& settings);

// <local data folder>/tosu; nothing is created. Fails only when there is no local data folder.
framework::Result<std::filesystem::path> tosu_default_dir(
    const std::optional<std::filesystem::path>& local_data_dir);

// The cache of tosu_info. `never_looked` is set at start and by a newly stored path.
struct TosuState {
    std::mutex lock;
    bool never_looked = true;
    bool found = false;
    std::optional<std::string> path;
    std::chrono::steady_clock::time_point checked_at{};
};
TosuState& tosu_state();
// Sets the never-looked marker (under the cache's lock).
void forget_lookup(TosuState& state);

}  // namespace tosu
