/*
 * Copies the file's stream buffer into a string, untranslated.
 */
#include "platform/read_file.h"

#include <fstream>
#include <sstream>

namespace platform {

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets failbit on bytes, not on in, so it yields an empty string.
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

}  // namespace platform
