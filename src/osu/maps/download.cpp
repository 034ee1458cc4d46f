/*
 * Gets a beatmap set from the first mirror that yields a readable .osz, keeps it in a cache folder
 * and passes it to the opener, or opens a map link instead. play_map makes that choice and acts
 * only through the functions in its inputs. download_map_set holds a per-set lock while it checks
 * the cached archive, downloads to a .part name and renames the result once osz_archive_ok accepts
 * it. The lock is released before the opener runs. Expected failures come back as text in a
 * DownloadFailure.
 */
#include "osu/maps/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "osu/text.h"
#include "platform/key_locks.h"
#include "platform/os_error.h"

namespace osu {
namespace {

constexpr std::string_view ALL_MIRRORS_FAILED =
    "download failed (all mirrors down or map unavailable)";

// Each byte goes through unsigned char, since a plain char of 0x80 or more could sign-extend over
// the higher bytes. Bytes 10 02 00 00 (hex) give 0x210, which is 528. Nothing here checks the
// range, so the caller must know that at + 3 is inside b.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// Reads `size` bytes at `offset`; false when the file is shorter.
bool read_at(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
    // The buffer gets its full size first, so after a false return its contents are only partly
    // read and must not be used.
    out.resize(size);
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so the loop goes on from what it has; 0 means the
    // file ended early.
    while (got < size) {
        const ssize_t n = ::pread(fd, out.data() + got, size - got,
                                  static_cast<off_t>(offset + got));
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// One lock per set id, so a second download of a set waits and then finds the first's file.
std::shared_ptr<std::mutex> set_lock(std::uint64_t set_id) {
    // The table is static so that all callers in the process get their locks from the same place.
    static platform::KeyLocks<std::uint64_t> locks;
    return locks.get(set_id);
}

}  // namespace

std::vector<std::string> mirror_set_prefixes(const std::string& first, const std::string& second,
                                             const std::string& third) {
    // The set id is appended directly, so each prefix must end in a slash: base B and set 123 give
    // B/d/123.
    return {first + "/d/", second + "/d/", third + "/api/d/"};
}

// Works from the end of the file: finds the end record, takes the central directory's place from
// it, then steps through the directory's entries. No entry is unpacked.
bool osz_archive_ok(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close_fd{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::string head;
    // An end record without a comment is 22 bytes and the opening signature 4. This minimum also
    // keeps the subtraction of 22 in the search below from wrapping.
    if (size < 22 + 4 || !read_at(fd, 0, 4, head) || head != std::string("PK\x03\x04", 4))
        return false;
    // The end record sits in the last 22 + 65,535 bytes (its comment may be that long).
    const std::uint64_t tail_size = std::min<std::uint64_t>(size, 22 + 65535);
    std::string tail;
    if (!read_at(fd, size - tail_size, static_cast<std::size_t>(tail_size), tail)) return false;
    std::size_t eocd = std::string::npos;
    // Searches backwards, so the last signature wins. The test runs before the decrement, which
    // lets the unsigned index reach 0 without wrapping: a 26-byte tail starts at i = 4. Starting
    // 22 bytes before the end keeps the fixed fields read below inside the tail.
    for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
        if (tail.compare(i, 4, "PK\x05\x06", 4) == 0) {
            eocd = i;
            break;
        }
    }
    if (eocd == std::string::npos) return false;
    const std::uint16_t entries = le16(tail, eocd + 10);
    const std::uint32_t cd_size = le32(tail, eocd + 12);
    const std::uint32_t cd_offset = le32(tail, eocd + 16);
    // The sum is made in 64 bits; in 32 bits an offset of 0xFFFFFFFF plus a size of 2 would wrap
    // to 1 and pass.
    if (entries == 0 || static_cast<std::uint64_t>(cd_offset) + cd_size > size) return false;
    std::string cd;
    if (!read_at(fd, cd_offset, cd_size, cd)) return false;
    bool has_osu = false;
    std::size_t at = 0;
    // A directory entry is 46 fixed bytes, then name, extra field and comment, so a 10-byte name
    // with nothing after it puts the next entry 56 bytes on. Both length checks come before the
    // bytes they cover are read.
    for (std::uint16_t i = 0; i < entries; ++i) {
        if (at + 46 > cd.size() || cd.compare(at, 4, "PK\x01\x02", 4) != 0) return false;
        const std::size_t name_len = le16(cd, at + 28);
        const std::size_t extra_len = le16(cd, at + 30);
        const std::size_t comment_len = le16(cd, at + 32);
        if (at + 46 + name_len + extra_len + comment_len > cd.size()) return false;
        const std::string name = ascii_lower(std::string_view(cd).substr(at + 46, name_len));
        // The size test leaves out an entry called just ".osu". The loop goes on after a match
        // because the remaining entries must be well formed too.
        if (name.size() > 4 && name.ends_with(".osu")) has_osu = true;
        at += 46 + name_len + extra_len + comment_len;
    }
    return has_osu;
}

std::variant<std::string, DownloadFailure> download_map_set(const SetDownload& d,
                                                            std::uint64_t set_id) {
    if (set_id == 0) return DownloadFailure{"no mapset id"};
    std::error_code ec;
    fs::create_directories(d.cache_dir, ec);
    if (ec) return DownloadFailure{platform::os_error_text(ec)};
    ::chmod(d.cache_dir.c_str(), 0700);
    const fs::path osz = d.cache_dir / (std::to_string(set_id) + ".osz");
    const fs::path part = d.cache_dir / (std::to_string(set_id) + ".osz.part");
    {
        // Declared before the guard so that it is destroyed after it: the mutex must outlive its
        // unlocking.
        const auto lock = set_lock(set_id);
        std::lock_guard hold(*lock);
        // Checked under the lock, so a caller that waited for another download of this set uses
        // that file.
        bool ready = osz_archive_ok(osz);
        if (!ready) {
            // A cached file that is no archive (a mirror's error page) is not handed to osu!.
            fs::remove(osz, ec);
            // With -f an HTTP error becomes a non-zero exit code. The 180-second limit applies to
            // each mirror, so three that time out hold the set's lock for about nine minutes.
            for (const auto& mirror : d.mirrors) {
                // -q first: the player's own curl settings file is not read; -g: the address
                // is taken as it stands.
                const CurlRun run = d.curl({"-q", "-g", "-L", "-f", "-s", "--connect-timeout",
                                            "10", "--max-time", "180", "-o", part.string(),
                                            mirror + std::to_string(set_id)});
                // A curl that cannot start says nothing about the mirror, so the loop ends here
                // instead of trying the next one.
                if (!run.started) {
                    fs::remove(part, ec);
                    return DownloadFailure{"curl failed to start: " + run.error};
                }
                // Exit code 0 is not enough, as a mirror can answer successfully with a web page.
                if (run.exit_code == 0 && osz_archive_ok(part)) {
                    // Both names are in one folder, so the rename puts the checked archive in
                    // place in one step. If it fails, ready stays false and the next mirror is
                    // tried.
                    fs::rename(part, osz, ec);
                    if (!ec) {
                        ready = true;
                        break;
                    }
                }
                fs::remove(part, ec);
            }
        }
        if (!ready) return DownloadFailure{std::string(ALL_MIRRORS_FAILED)};
    }
    // When the opener fails the archive stays cached, so another attempt needs no download while
    // it still passes the check.
    if (auto failure = d.shell_open(osz.string())) return DownloadFailure{std::move(*failure)};
    return osz.string();
}

std::string map_link(std::uint64_t beatmap_id) { return "osu://b/" + std::to_string(beatmap_id); }

// A link needs a beatmap id and a download needs a set id, so the order of the tests below settles
// which is possible before asking which is better.
std::variant<std::string, DownloadFailure> play_map(const PlayMapInputs& in,
                                                    std::uint64_t beatmap_id,
                                                    std::uint64_t set_id) {
    if (beatmap_id == 0 && set_id == 0) return DownloadFailure{"no map"};
    const auto open = [&]() -> std::variant<std::string, DownloadFailure> {
        if (auto failure = in.shell_open(map_link(beatmap_id)))
            return DownloadFailure{std::move(*failure)};
        return std::string("opened");
    };
    const auto download = [&]() -> std::variant<std::string, DownloadFailure> {
        auto got = in.download(set_id);
        if (auto* f = std::get_if<DownloadFailure>(&got)) return std::move(*f);
        return std::string("downloaded");
    };
    const auto [on_screen, stable] = in.osu_window();
    // osu!lazer on screen opens the link itself; a link to beatmap 0 opens nothing, so a set
    // alone is fetched as for osu!stable.
    if (on_screen && !stable && beatmap_id != 0) return open();
    // The beatmap id cannot be 0 here, because both ids being 0 was refused at the top.
    if (set_id == 0) return open();
    if (beatmap_id == 0) return download();
    // An unset stable_has_map counts as not having the map, which leads to a download.
    if (in.stable_has_map && in.stable_has_map(set_id, beatmap_id)) return open();
    return download();
}

}  // namespace osu
