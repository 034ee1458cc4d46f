// What the replay file tests share: file times set to the nanosecond and small builders.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "fakes/native/osu_folders.h"

namespace replay_testing {

namespace fs = std::filesystem;
using fakes::EnvScope;
using fakes::read_all;
using fakes::sparse_file;
using fakes::TempFolder;
using fakes::write_file;

// Last-write time in seconds since 1970 (negative before), without following a link.
inline void set_mtime(const fs::path& p, long long seconds, long nanos = 0) {
    struct timespec times[2] = {{static_cast<time_t>(seconds), nanos},
                                {static_cast<time_t>(seconds), nanos}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A head that passes the .osr test: mode, version 20240101, 0x0B 0x20 and 32 hex digits.
inline std::string osr_head(unsigned char mode = 0, std::uint32_t version = 20240101) {
    std::string h;
    h += static_cast<char>(mode);
    for (int i = 0; i < 4; ++i) h += static_cast<char>((version >> (8 * i)) & 0xFF);
    h += '\x0B';
    h += '\x20';
    h += "0123456789abcdefABCDEF0123456789";
    return h;
}

}  // namespace replay_testing
