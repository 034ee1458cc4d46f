/*
 * Decides where saved files go and what they are called, and does the low-level reading and
 * writing. A new file takes three steps in order: safe_file_stem makes the name usable,
 * write_unique_file looks for a free one, and create_new_file claims it, failing if it was taken
 * in between. write_all and read_at_most carry on after short transfers and interrupted calls. No
 * state is kept between calls.
 */
#include "replay/videos_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/text.h"

namespace replay {

namespace {

// Uses stat, so a link to a folder counts as a folder.
bool is_folder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool removed_from_stem(char32_t c) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
            return true;
        default:
            return false;
    }
}

}  // namespace

// Tries the videos folder, then downloads, then the profile itself, taking the first two only if
// they exist now. Without a profile it fails even when the others are set. The returned folder is
// not created here.
std::variant<fs::path, std::string> app_videos_dir(const UserFolders& folders) {
    if (!folders.profile) return std::string(NO_USER_FOLDER);
    fs::path base = *folders.profile;
    if (folders.videos && is_folder(*folders.videos)) base = *folders.videos;
    else if (folders.downloads && is_folder(*folders.downloads)) base = *folders.downloads;
    return base / "Mireloquin";
}

fs::path recordings_dir(const fs::path& videos_dir) { return videos_dir / "Replays"; }

// Characters are removed before trimming, because a removal can expose spaces or dots at the ends:
// " a/b: c?.. " becomes " ab c.. ", then "ab c..", then "ab c". A name with nothing left becomes
// "replay".
std::string safe_file_stem(std::string_view name) {
    const std::string text = platform::utf8_lossy(name);
    std::string kept;
    kept.reserve(text.size());
    std::string_view rest = text;
    while (!rest.empty()) {
        char32_t c = 0;
        const std::size_t n = platform::utf8_decode(rest, c);
        if (!removed_from_stem(c)) kept.append(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    std::string stem(platform::trim_unicode_space(kept));
    while (!stem.empty() && stem.back() == '.') stem.pop_back();
    // The cut counts scalars; the byte bound keeps the longest numbered name within 255 bytes.
    std::size_t end = 0, scalars = 0;
    std::string_view walk = stem;
    while (!walk.empty() && scalars < 120) {
        char32_t c = 0;
        const std::size_t n = platform::utf8_decode(walk, c);
        // Stops before a character that would pass the byte bound, so no character is cut in half.
        if (end + n > STEM_MAX_BYTES) break;
        end += n;
        ++scalars;
        walk.remove_prefix(n);
    }
    stem.resize(end);
    if (stem.empty()) return "replay";
    return stem;
}

// If a.mp4 exists, a (2).mp4 is tried next, and so on. The name with 999 is returned unchecked,
// and nothing is reserved, so the caller must create the file exclusively.
fs::path write_unique_file(const fs::path& folder, std::string_view stem, std::string_view ext) {
    fs::path candidate = folder / (std::string(stem) + "." + std::string(ext));
    for (int n = 2; n <= 999; ++n) {
        // lstat: a link that leads nowhere still holds its name, and the file made with
        // O_EXCL | O_NOFOLLOW would be refused there.
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) return candidate;
        candidate = folder / (std::string(stem) + " (" + std::to_string(n) + ")." + std::string(ext));
    }
    return candidate;
}

bool lies_directly_in(const fs::path& folder, const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return false;
    if (name.string().find('/') != std::string::npos) return false;
    // Compares text only, without asking the disk. The appended empty part gives both sides a
    // closing slash, so "/v", "/v/" and "/v/x/.." are equal.
    return (path.parent_path() / "").lexically_normal() == (folder / "").lexically_normal();
}

// On success the caller owns the descriptor and must close it.
std::variant<int, std::string> create_new_file(const fs::path& path, mode_t mode) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return platform::os_error_text(errno);
    return fd;
}

// Returns 0 or the errno value. write may take less than asked: if 4 of 10 bytes go out, the next
// round starts at the fifth with 6 left.
int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

FileBytes read_at_most(int fd, std::size_t max_bytes) {
    FileBytes out;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        out.error = platform::os_error_text(errno);
        return out;
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly max_bytes is still read.
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        out.too_big = true;
        return out;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    // The file may grow while it is read; what lies past the size it had is left out.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = platform::os_error_text(errno);
            return out;
        }
        // The file became shorter since fstat; the resize below cuts off the unread zero bytes.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    out.bytes = std::move(bytes);
    return out;
}

std::uint64_t ms_since_1970(const struct timespec& t) {
    // A negative time would wrap to a huge unsigned value. Otherwise fractions are cut, not
    // rounded: 5 s and 7,900,000 ns give 5007.
    if (t.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(t.tv_sec) * 1000u +
           static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000u;
}

std::string path_text(const fs::path& path) { return platform::utf8_lossy(path.native()); }

// Spaces outside the quotes go first, since they would hide the quotes from the loops; spaces
// inside the quotes stay.
std::string clean_path_argument(std::string_view text) {
    std::string_view t = platform::trim_unicode_space(text);
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    return std::string(t);
}

// Only the last extension counts, without its dot: "a.tar.gz" gives "gz", and "a." gives an empty
// text.
std::string extension_of(const fs::path& path) {
    const std::string ext = path.filename().extension().string();
    return ext.empty() ? std::string() : ext.substr(1);
}

}  // namespace replay
