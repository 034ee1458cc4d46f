// clients.json: which osu! client was seen last, and where each one's executable is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace overlay {

// Sets "stable" or "lazer" to the path and "last" to that key word, keeping the file's other
// keys; a missing or unreadable file counts as empty. Failures are dropped.
void remember_client(const std::optional<std::filesystem::path>& data_dir, const std::string& exe_path, bool stable);

}  // namespace overlay
