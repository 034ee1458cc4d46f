#include "platform/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/os_error.h"

namespace platform {

namespace {

bool failed(std::string* why, int error) {
    if (why) *why = os_error_text(error);
    return false;
}

// Once the rename has happened the new content is in place; a folder that cannot be flushed
// (some file systems refuse fsync on folders) does not undo that, so it is not a failure.
void flush_folder(const std::filesystem::path& folder) {
    const int dfd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    (void)::fsync(dfd);
    ::close(dfd);
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           std::string* why, unsigned mode) {
    return write_file_atomically(target, bytes, why, AtomicWriteOptions{mode, false});
}

bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           std::string* why, const AtomicWriteOptions& options,
                           AtomicWriteStep* failed_at) {
    const unsigned mode = options.mode;
    if (failed_at) *failed_at = AtomicWriteStep::write;
    static std::atomic<unsigned long> serial{0};
    const std::filesystem::path folder = target.parent_path();
    // Hidden, and unique per process and per write: two writers never share a temporary file,
    // so neither can rename the other's half-written bytes over the target.
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = folder / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                         "-" + std::to_string(serial.fetch_add(1)));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) return failed(why, errno);
    }
    if (fd < 0) return failed(why, EEXIST);
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return failed(why, error);
    };
    if (options.exact_mode && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) return abandon(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failed(why, error);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (failed_at) *failed_at = AtomicWriteStep::rename;
        ::unlink(temp.c_str());
        return failed(why, error);
    }
    flush_folder(folder);
    return true;
}

}  // namespace platform
