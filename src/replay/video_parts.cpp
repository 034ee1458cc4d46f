/*
 * Gathers the pieces of each video in a part file and joins them behind the head once that
 * arrives. store_part opens a part at offset 0 and accepts further pieces strictly in order;
 * finish takes the entry out of the map and writes the final file, while drop abandons it. The map
 * is shared between threads under mutex_, and forget and clear_stale run with that lock already
 * held. A piece that fails or comes out of order discards the whole part, so the sender has to
 * begin again at offset 0.
 */
#include "replay/video_parts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/os_error.h"
#include "platform/text.h"
#include "replay/videos_dir.h"

namespace replay {

namespace {

constexpr std::string_view PART_PREFIX = "mireloquin-video-";
constexpr std::string_view PART_SUFFIX = ".part";

std::string save_failure(int error) {
    return "could not save the video: " + platform::os_error_text(error);
}

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

std::uint64_t parse_x_at(std::string_view text) {
    constexpr std::uint64_t none = UINT64_MAX;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return none;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return none;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps. With value 1844674407370955161 a digit
        // of 5 still fits and gives UINT64_MAX, while a digit of 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) return none;
        value = value * 10 + digit;
    }
    return value;
}

// The id goes into a file name through part_name, so neither a slash nor a dot may pass.
bool video_id_ok(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::string PendingVideos::part_name(std::string_view id) {
    return std::string(PART_PREFIX) + std::string(id) + std::string(PART_SUFFIX);
}

// Closes the descriptors only; the part files stay on disk until a clear_stale finds them old
// enough.
PendingVideos::~PendingVideos() {
    for (auto& [id, p] : pending_)
        if (p.fd >= 0) ::close(p.fd);
}

// The caller holds mutex_, and its iterator is invalid afterwards.
void PendingVideos::forget(std::map<std::string, Pending>::iterator it) {
    if (it->second.fd >= 0) ::close(it->second.fd);
    ::unlink(it->second.path.c_str());
    pending_.erase(it);
}

// Best effort: a folder or file that cannot be read is passed over. Age counts from the last
// write, so a part that still receives pieces stays young; one of exactly 86,400 seconds is kept,
// one of 86,401 goes.
void PendingVideos::clear_stale(const fs::path& dir) {
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    const std::time_t now = now_();
    while (const dirent* e = ::readdir(listing)) {
        const std::string name = platform::utf8_lossy(e->d_name);
        if (name.rfind(PART_PREFIX, 0) != 0 || !ends_with(name, PART_SUFFIX)) continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A time in the future says nothing of the part's age.
        if (info.st_mtim.tv_sec > now || now - info.st_mtim.tv_sec <= STALE_PART_SECONDS) continue;
        ::unlinkat(::dirfd(listing), e->d_name, 0);
    }
    ::closedir(listing);
}

std::optional<std::string> PendingVideos::store_part(
    const std::function<std::variant<fs::path, std::string>()>& parts_dir, std::string_view id,
    std::uint64_t at, std::string_view bytes) {
    if (!video_id_ok(id)) return std::string("no video");
    // Pieces are stored one at a time across all videos: the lock covers the file work too.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(std::string(id));
    if (it == pending_.end()) {
        // Only offset 0 may start a video. After a discarded part its later pieces end here too,
        // instead of starting a file with a hole.
        if (at != 0) return std::string("the start of the video is missing");
        auto dir = parts_dir();
        if (auto* error = std::get_if<std::string>(&dir))
            return "could not save the video: " + *error;
        const fs::path& folder = std::get<fs::path>(dir);
        clear_stale(folder);
        const fs::path path = folder / part_name(id);
        // A link planted at the name is not followed; a part left by an earlier run is emptied.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd < 0) return save_failure(errno);
        it = pending_.emplace(std::string(id), Pending{path, fd, 0}).first;
    }
    // The offset must equal the bytes stored so far: after pieces of 1000 and 500 bytes only 1500
    // is accepted, and a repeated 1000 discards the part.
    if (at != it->second.written) {
        forget(it);
        return std::string("the video's pieces came out of order");
    }
    // A failed write may have stored some of the piece, so the count no longer describes the file
    // and the part cannot be continued.
    if (const int error = write_all(it->second.fd, bytes.data(), bytes.size())) {
        forget(it);
        return save_failure(error);
    }
    it->second.written += bytes.size();
    return std::nullopt;
}

std::variant<fs::path, std::string> PendingVideos::finish(const fs::path& videos_dir,
                                                          std::string_view id,
                                                          std::string_view name,
                                                          std::string_view head) {
    Pending taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = pending_.find(std::string(id));
        if (it == pending_.end()) return std::string("the video's pieces are missing");
        // Pending has no destructor, so erasing the entry leaves the descriptor open, and `taken`
        // now owns it. The long copy below then runs without the lock and does not hold up other
        // videos.
        taken = it->second;
        pending_.erase(it);
    }
    // Closes and removes the part on every return from here on, success included. After a failed
    // finish the pieces must therefore be sent again.
    struct PartGone {
        Pending& p;
        ~PartGone() {
            if (p.fd >= 0) ::close(p.fd);
            ::unlink(p.path.c_str());
        }
    } part_gone{taken};

    if (taken.written + head.size() < 1000) return std::string("no video");
    std::error_code ec;
    fs::create_directories(videos_dir, ec);
    if (ec) return platform::os_error_text(ec);
    const fs::path target = write_unique_file(videos_dir, safe_file_stem(name), "mp4");
    if (!lies_directly_in(videos_dir, target))
        return std::string("could not save the video: the name is not usable");
    auto created = create_new_file(target);
    if (auto* error = std::get_if<std::string>(&created))
        return "could not save the video: " + *error;
    const int out = std::get<int>(created);

    int error = 0;
    std::vector<char> buffer(VIDEO_COPY_BUFFER);
    std::size_t filled = 0;
    // Joins small blocks into large writes and keeps their order. With a 40,000-byte head waiting,
    // a full read of 1,048,576 bytes does not fit: the head is written first, then the block goes
    // out directly without a copy.
    auto put = [&](const char* data, std::size_t size) {
        if (filled + size > buffer.size()) {
            if ((error = write_all(out, buffer.data(), filled))) return;
            filled = 0;
        }
        if (size >= buffer.size()) {
            error = write_all(out, data, size);
            return;
        }
        std::memcpy(buffer.data() + filled, data, size);
        filled += size;
    };
    put(head.data(), head.size());
    // Storing the pieces left the file position at the end; without the rewind the first read
    // would return 0 and the video would hold only its head.
    if (!error && ::lseek(taken.fd, 0, SEEK_SET) < 0) error = errno;
    std::vector<char> in(VIDEO_COPY_BUFFER);
    while (!error) {
        const ssize_t n = ::read(taken.fd, in.data(), in.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        put(in.data(), static_cast<std::size_t>(n));
    }
    if (!error && filled) error = write_all(out, buffer.data(), filled);
    // close can report a write error that came late, but an earlier error takes precedence.
    if (::close(out) != 0 && !error) error = errno;
    if (error) {
        ::unlink(target.c_str());
        return save_failure(error);
    }
    return target;
}

void PendingVideos::drop(std::string_view id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pending_.find(std::string(id));
    if (it != pending_.end()) forget(it);
}

}  // namespace replay
