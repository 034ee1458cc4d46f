// Replacing a file whole, so that a reader (or the program after a crash or a power cut) finds
// the old content or the new one, never a part: every settings file, cache index and layout the
// program keeps is written this way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes the bytes to a temporary file beside the target (a name no other writer, thread or
// process, uses at the same time), flushes it to the disk, renames it over the target and
// flushes the folder so the rename itself survives. The folder must exist. False when any step
// failed: the target is then as it was, no temporary file is left, and `why` (when given) holds
// the system's error text.
bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           std::string* why = nullptr, unsigned mode = 0644);

// The step of a write that failed: the temporary file, or its rename over the target.
enum class AtomicWriteStep { write, rename };
struct AtomicWriteOptions {
    unsigned mode = 0644;
    // The mode exactly as given, not narrowed by the process's umask (a program others run).
    bool exact_mode = false;
};
// As above; `failed_at` (when given) names the step of a failure.
bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           std::string* why, const AtomicWriteOptions& options,
                           AtomicWriteStep* failed_at = nullptr);

}  // namespace platform
