// The files tosu's area rewrites (tosu.json, tosu.env, their backups): one lock per file around
// each read-modify-write, and a whole new file renamed over the old one, so two changes made at
// the same moment both survive and no reader meets half a file.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "framework/result.h"

namespace tosu {

std::mutex& file_lock(const std::filesystem::path& file);

// Temporary file beside it, flushed, renamed; the system's error text when not.
framework::Status replace_file(const std::filesystem::path& file, const std::string& text);

}  // namespace tosu
