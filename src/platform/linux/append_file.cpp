#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {

namespace {

int open_append(const std::filesystem::path& file) {
    int fd;
    do {
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Only one thread of this process decides on a rename at a time, and it looks at the path again
// first: another writer may just have begun a fresh file.
std::mutex ROTATION;

}  // namespace

bool append_bounded(const std::filesystem::path& file, std::string_view bytes,
                    std::uint64_t limit) {
    int fd = open_append(file);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= limit) {
        ::close(fd);
        {
            std::lock_guard lock(ROTATION);
            struct stat again {};
            if (::stat(file.c_str(), &again) == 0 &&
                static_cast<std::uint64_t>(again.st_size) >= limit) {
                auto older = file;
                older += ".1";
                ::rename(file.c_str(), older.c_str());
            }
        }
        fd = open_append(file);
        if (fd < 0) return false;
    }
    ssize_t n;
    do {
        n = ::write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace platform
