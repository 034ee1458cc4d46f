// A whole file read into memory, for the small files the program keeps or reads from osu!.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The file's bytes, or nothing when it cannot be opened or a read fails part-way.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace platform
