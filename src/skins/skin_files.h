// What the skin code reads of folders: last-write times, the file kinds a skin is made of, and
// the files a packed skin folder takes (its own, then each direct sub-folder's), by metadata.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "framework/result.h"

namespace skins {

namespace fs = std::filesystem;

inline constexpr std::uint64_t SKIN_FILE_MAX = 8u * 1024 * 1024;
inline constexpr std::uint64_t SKIN_TOTAL_MAX = 314'572'800;

// Last-write time with links followed, or none when the metadata cannot be read.
std::optional<std::timespec> path_modified_time(const fs::path& path);
// Whole milliseconds since 1970; 0 before 1970 or when unreadable.
std::uint64_t modified_ms(const fs::path& path);
bool later(const std::timespec& a, const std::timespec& b);

// A file name as text: bad UTF-8 parts become U+FFFD.
std::string name_text(const fs::path& name);

// ".png", ".jpg", ".jpeg", ".ini", ".json", ".wav", ".ogg", ".mp3" in any ASCII case.
bool is_skin_file(std::string_view name);

// The operating system's description, then " (os error N)".
std::string skin_error_text(const std::error_code& error);

// The whole file, or the system's text for why it could not be read; a file past `max` bytes
// (however it grows while it is read) or a link is not read.
framework::Result<std::string> read_bytes(const fs::path& path, std::uint64_t max);
// The whole file appended to `out` (nothing appended when it fails part-way), on the same terms;
// false on failure.
bool append_file(const fs::path& path, std::string& out, std::uint64_t max);

struct SkinFile {
    std::string name;  // "file" or "sub/file"
    fs::path path;
    std::uint64_t size = 0;
    std::timespec mtime{};
};

// The files a packed folder takes, in listing order: regular files (links are not followed)
// that are skin files of at most 8 MiB while the listed sizes stay within 300 MiB; the folder's
// own first, then those of each direct sub-folder (links followed). Folders that cannot be
// listed and entries that cannot be read add nothing. `sub_folder_times` (when given) gets the
// times of those sub-folders.
std::vector<SkinFile> skin_folder_files(const fs::path& folder,
                                        std::vector<std::timespec>* sub_folder_times = nullptr);

}  // namespace skins
