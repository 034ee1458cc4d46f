/*
 * Hands out the places where drives are mounted, one per call of next(), starting with "/" and
 * then following the mount table. The table is opened only when the second root is asked for,
 * unless the caller supplied one. Its lines are filtered down to block devices on absolute paths,
 * and a set of the paths already given keeps each from appearing twice.
 */
#include "platform/drive_roots.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace platform {

namespace {

// The prefix test comes first, so sources such as "proc" or a network share are never looked up on
// disk.
bool block_device(const std::string& source) {
    struct stat info {};
    return source.starts_with("/dev/") && ::stat(source.c_str(), &info) == 0 &&
           S_ISBLK(info.st_mode);
}

}  // namespace

DriveRoots::DriveRoots() : is_block_(block_device) {}

DriveRoots::DriveRoots(std::unique_ptr<std::istream> table, bool (*is_block)(const std::string&))
    : table_(std::move(table)), is_block_(is_block), opened_(true) {}

std::string unescape_mount_field(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [](char c) { return c >= '0' && c <= '7'; };
        // The table writes a space as \040: 0*64 + 4*8 + 0 = 32. A backslash without three octal
        // digits after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            if (octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
                out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                         (field[i + 3] - '0'));
                // Skips the three digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::optional<std::string> DriveRoots::next() {
    if (!gave_root_) {
        gave_root_ = true;
        given_.insert("/");
        return std::string("/");
    }
    if (!opened_) {
        opened_ = true;
        table_ = std::make_unique<std::ifstream>("/proc/self/mounts");
    }
    if (!table_) return std::nullopt;
    std::string line;
    while (std::getline(*table_, line)) {
        std::istringstream fields(line);
        std::string source, target;
        // Split before unescaping, since a decoded space would cut a path in two.
        if (!(fields >> source >> target)) continue;
        source = unescape_mount_field(source);
        target = unescape_mount_field(target);
        if (target.empty() || target[0] != '/' || !is_block_(source)) continue;
        // "/" was entered by the first call, so the table's own line for it is dropped here.
        if (!given_.insert(target).second) continue;
        return target;
    }
    return std::nullopt;
}

}  // namespace platform
