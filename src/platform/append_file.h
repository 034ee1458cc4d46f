// Appending whole lines to a log that several threads (and processes) write at once, kept to a
// bounded size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

// Appends the bytes with one write on a descriptor opened for appending, so lines of concurrent
// writers never interleave. When the file already holds `limit` bytes or more, it is first
// renamed to `<name>.1` (replacing an older one) and a new file is begun. The folder must exist.
// False when the file could not be opened or the bytes were not all written.
bool append_bounded(const std::filesystem::path& file, std::string_view bytes, std::uint64_t limit);

}  // namespace platform
