/*
 * Reads the /proc/self/exe link and strips the suffix the kernel appends once the file is
 * unlinked.
 */
#include "platform/self_executable.h"

#include <unistd.h>

#include <string_view>

namespace platform {

std::string self_executable_path() {
    char buf[4096];
    // readlink writes no terminating zero, so n alone gives the length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

}  // namespace platform
