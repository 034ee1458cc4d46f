/*
 * Lists the skin files in a folder and its direct sub-folders, and reads files under a size bound.
 * read_bytes and append_file share read_into, which restores the output on failure.
 * skin_folder_files runs own_files over the folder and then the sub-folders with one running
 * total, so the size limit covers the whole skin. Listing takes sizes and times without opening
 * the files, so a file can differ by the time it is read.
 */
#include "skins/skin_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/text.h"

namespace skins {

std::optional<std::timespec> path_modified_time(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mtim;
}

std::uint64_t modified_ms(const fs::path& path) {
    const auto t = path_modified_time(path);
    // An unreadable path and a time before 1970 both give 0; a negative second count would wrap to
    // a huge unsigned number. Otherwise 5 s and 250'000'000 ns give 5250.
    if (!t || t->tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(t->tv_sec) * 1000 +
           static_cast<std::uint64_t>(t->tv_nsec) / 1'000'000;
}

// Strictly later: equal times give false, and nanoseconds count when the seconds tie.
bool later(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::string name_text(const fs::path& name) { return platform::utf8_lossy(name.native()); }

bool is_skin_file(std::string_view name) {
    if (name.size() < 4) return false;
    for (std::string_view ext : {".png", ".jpg", ".jpeg", ".ini", ".json", ".wav", ".ogg", ".mp3"}) {
        // The length test must come first: for a four-byte name and ".jpeg" the subtraction would
        // wrap and substr would throw.
        if (name.size() >= ext.size() &&
            platform::ascii_iequal(name.substr(name.size() - ext.size()), ext))
            return true;
    }
    return false;
}

std::string skin_error_text(const std::error_code& error) { return platform::os_error_text(error); }

namespace {

// The file appended to `out`, at most `max` bytes of it: 0, or the errno of why not (EFBIG past
// the bound), with nothing appended. A link is not followed. The size the file said it has goes
// straight into the buffer (which the caller sized for it); what a file that grew adds past
// that comes through a piece of our own, so the buffer never has to grow for the end-of-file
// check.
int read_into(const fs::path& path, std::string& out, std::uint64_t max) {
    // O_NOFOLLOW concerns the last part of the path; links among the parent folders are still
    // followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    const auto start = out.size();
    struct stat st {};
    // Stays 0 when the size is unknown or reported as zero, and the content then arrives wholly
    // through the piece loop below.
    std::size_t expected = 0;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) expected = static_cast<std::size_t>(st.st_size);
    // errno is passed in by value, so the resize and close here cannot change the code that is
    // returned.
    auto failed = [&](int e) {
        out.resize(start);
        ::close(fd);
        return e;
    };
    if (expected > max) return failed(EFBIG);
    while (out.size() - start < expected) {
        const auto at = out.size();
        // Grown to the full expected size, then cut back to what arrived: with 100 expected and 60
        // read, the size becomes 60 and the next round asks for 40.
        out.resize(start + expected);
        const ssize_t n = ::read(fd, out.data() + at, out.size() - at);
        if (n < 0 && errno == EINTR) {
            out.resize(at);
            continue;
        }
        if (n < 0) return failed(errno);
        out.resize(at + static_cast<std::size_t>(n));
        // The file ended before its stated size, so it shrank meanwhile; the shorter content
        // counts as a success.
        if (n == 0) {
            ::close(fd);
            return 0;
        }
    }
    char piece[65536];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) break;
        // Checked before appending, so the added part stays within `max` even when the file grows
        // during the read.
        if (out.size() - start + static_cast<std::size_t>(n) > max) return failed(EFBIG);
        out.append(piece, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

}  // namespace

framework::Result<std::string> read_bytes(const fs::path& path, std::uint64_t max) {
    std::string out;
    if (const int e = read_into(path, out, max)) return framework::fail(platform::os_error_text(e));
    return out;
}

bool append_file(const fs::path& path, std::string& out, std::uint64_t max) {
    return read_into(path, out, max) == 0;
}

namespace {

void own_files(const fs::path& folder, const std::string& prefix, std::uint64_t& total,
               std::vector<SkinFile>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A folder that cannot be opened yields no entries, and an error along the way ends the loop
    // with the files found so far kept.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        // Does not follow links, so a linked file is left out, in line with read_into refusing to
        // open one.
        const auto st = it->symlink_status(e);
        if (e || !fs::is_regular_file(st)) continue;
        const std::string name = name_text(it->path().filename());
        if (!is_skin_file(name)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        const auto size = static_cast<std::uint64_t>(info.st_size);
        // An oversized file is skipped and the loop goes on. With a total limit of 100 and 90
        // used, a file of 20 is passed over while a later one of 10 still fits.
        if (size > SKIN_FILE_MAX || total + size > SKIN_TOTAL_MAX) continue;
        total += size;
        out.push_back({prefix + name, it->path(), size, info.st_mtim});
    }
}

}  // namespace

std::vector<SkinFile> skin_folder_files(const fs::path& folder,
                                        std::vector<std::timespec>* sub_folder_times) {
    std::vector<SkinFile> out;
    std::uint64_t total = 0;
    // The folder's own files come first, so they claim their share of the total before the
    // sub-folders do.
    own_files(folder, "", total, out);
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        // status() follows links, so a link to a folder is entered, unlike a link to a file.
        if (!fs::is_directory(it->status(e)) || e) continue;
        if (sub_folder_times) {
            if (auto t = path_modified_time(it->path())) sub_folder_times->push_back(*t);
        }
        // The prefix keeps names relative to the skin folder: hit.wav in sounds becomes
        // "sounds/hit.wav". Folders deeper than this are not visited.
        own_files(it->path(), name_text(it->path().filename()) + "/", total, out);
    }
    return out;
}

}  // namespace skins
