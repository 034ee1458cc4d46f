/*
 * Judges .osr files by their first 39 bytes and reads whole replays within a size limit. Both head
 * readers open a file and pass the descriptor to head_of, which reads, closes and asks
 * osr_head_ok. read_replay needs that test only when the extension does not match, while the
 * upload read goes by the path's shape. Files are opened with O_NONBLOCK so that a FIFO cannot
 * hang the open.
 */
#include "replay/osr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/os_error.h"
#include "platform/text.h"
#include "replay/videos_dir.h"

namespace replay {

namespace {

bool hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool osr_head_ok(std::string_view head) {
    if (head.size() < OSR_HEAD_BYTES) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(head.data());
    if (b[0] > 3) return false;
    // The version is little-endian: E5 D6 34 01 reads as 20240101, which lies 240101 above the
    // lower bound and passes. A version of 19999999 wraps to 4294967295 and is refused.
    const std::uint32_t version = static_cast<std::uint32_t>(b[1]) |
                                  static_cast<std::uint32_t>(b[2]) << 8 |
                                  static_cast<std::uint32_t>(b[3]) << 16 |
                                  static_cast<std::uint32_t>(b[4]) << 24;
    // One unsigned difference admits 20000000..39999999 and nothing with the top bit set.
    if (static_cast<std::uint32_t>(version - 20000000u) > 19999999u) return false;
    // 0x0B marks a string that is present and 0x20 is its length, 32, so the hex digits fill bytes
    // 7 to 38.
    if (b[5] != 0x0B || b[6] != 0x20) return false;
    for (std::size_t i = 7; i < OSR_HEAD_BYTES; ++i)
        if (!hex_digit(b[i])) return false;
    return true;
}

namespace {

// Takes over the descriptor and closes it. A negative one is accepted, so callers can pass the
// result of open unchecked.
OsrHead head_of(int fd) {
    if (fd < 0) return OsrHead::unsure;
    char head[OSR_HEAD_BYTES];
    std::size_t got = 0;
    bool failed = false;
    // One read may return fewer bytes than asked for, so the loop goes on until the head is full,
    // the file ends or a real error occurs.
    while (got < OSR_HEAD_BYTES) {
        const ssize_t n = ::read(fd, head + got, OSR_HEAD_BYTES - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed || got < OSR_HEAD_BYTES) return OsrHead::unsure;
    return osr_head_ok(std::string_view(head, OSR_HEAD_BYTES)) ? OsrHead::replay : OsrHead::other;
}

}  // namespace

OsrHead read_osr_head(const fs::path& path) {
    return head_of(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

OsrHead read_osr_head_at(int dir_fd, const char* name) {
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // A first read of a new file would otherwise write its access time back: one metadata write
    // per store file on a cold scan. Only the file's owner may ask for that.
    int fd = ::openat(dir_fd, name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::openat(dir_fd, name, flags);
    return head_of(fd);
}

bool looks_like_osr(const fs::path& path) { return read_osr_head(path) == OsrHead::replay; }

ReplayRead read_replay(std::string_view path_argument) {
    ReplayRead out;
    const fs::path path = clean_path_argument(path_argument);
    const std::string ext = extension_of(path);
    // An "osr" extension in either case is enough; a file under another name must pass the head
    // test.
    if (!(ext.size() == 3 && platform::ascii_iequal(ext, "osr")) && !looks_like_osr(path)) {
        out.error = "That is not a replay file (.osr).";
        return out;
    }
    struct stat info {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        out.error = "The replay file could not be opened.";
        return out;
    }
    FileBytes read = read_at_most(fd, REPLAY_MAX_BYTES);
    ::close(fd);
    if (read.too_big) out.error = "This replay file is too big.";
    else if (!read.bytes) out.error = read.error;
    else out.bytes = std::move(read.bytes);
    return out;
}

// Data/r/a.osr passes; Data/r/a.OSR and Data/r/old/a.osr do not.
bool stable_score_replay_path(const fs::path& path) {
    return extension_of(path) == "osr" && path.has_parent_path() &&
           path.parent_path().filename() == "r";
}

UploadRead read_upload_replay(std::string_view path_argument, std::size_t max_bytes) {
    UploadRead out;
    const fs::path path{std::string(path_argument)};
    if (!stable_score_replay_path(path)) {
        out.error = std::string(NOT_IN_DATA_R);
        return out;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // errno is read straight after the failed open, before another call can overwrite it.
        out.error = platform::os_error_text(errno);
        return out;
    }
    FileBytes read = read_at_most(fd, max_bytes);
    ::close(fd);
    // too_big travels apart from the error text, because upload_replay_file treats the two
    // differently.
    out.bytes = std::move(read.bytes);
    out.error = std::move(read.error);
    out.too_big = read.too_big;
    return out;
}

}  // namespace replay
