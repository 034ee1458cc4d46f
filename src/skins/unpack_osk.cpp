/*
 * Unpacks an archive by having bsdtar rewrite it as a pax stream, which PaxWriter parses piece by
 * piece and writes to disk under limits on entries and bytes. The files go into a hidden, locked
 * folder beside the target, and only a complete stream lets that folder be renamed into place. Any
 * failure after the hidden folder is made removes it again. An install first clears hidden folders
 * that earlier ones left, using the lock to tell them from those still in use.
 */
#include "skins/unpack_osk.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstring>
#include <vector>

#include "platform/child_process.h"
#include "platform/os_error.h"
#include "platform/text.h"

namespace skins {

namespace {

constexpr std::size_t BLOCK = 512;
// A pax header is gathered in memory before it is read, so its size is bounded.
constexpr std::size_t PAX_HEADER_MAX = 1 << 20;
// The hidden folder beside the skin's that an unpack fills before it is renamed into place.
constexpr std::string_view UNPACKING = ".mireloquin-unpacking-";

// `bytes` from the code page `from`, or nothing when they are not text of it.
std::optional<std::string> decoded(const std::string& bytes, const char* from) {
    const iconv_t cd = ::iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Room for four UTF-8 bytes per input byte, the longest a character can be, so one iconv call
    // is enough.
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* at = out.data();
    std::size_t out_left = out.size();
    const std::size_t r = ::iconv(cd, &in, &in_left, &at, &out_left);
    ::iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

// An entry name as text. Names stored without the UTF-8 flag come as the archiver's system wrote
// them: UTF-8 when they are valid UTF-8 (ASCII is), else Shift-JIS as Windows writes it (skins
// made on Japanese systems), else code page 437. Decoded before it is split into folders: a
// Shift-JIS character may end in the byte of a backslash.
std::string entry_name_text(const std::string& raw) {
    if (platform::utf8_valid(raw)) return raw;
    if (auto text = decoded(raw, "CP932")) return *text;
    if (auto text = decoded(raw, "CP437")) return *text;
    // Reached when neither code page could decode the name, for instance because iconv doesn't
    // know them.
    return platform::utf8_lossy(raw);
}

// Reads digits up to the first byte that isn't octal, after leading spaces and NULs: "00000000144"
// is 100. `ok` is only ever set to false, so the caller must start it as true.
std::uint64_t octal_field(const char* p, std::size_t n, bool& ok) {
    // Base-256 (a set high bit) only for sizes no archive of ours needs: refused.
    if (static_cast<unsigned char>(p[0]) & 0x80) {
        ok = false;
        return 0;
    }
    std::uint64_t v = 0;
    std::size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
    for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
        // Checked before the shift, which would otherwise push the top three bits out.
        if (v > (UINT64_MAX >> 3)) {
            ok = false;
            return 0;
        }
        v = (v << 3) | static_cast<std::uint64_t>(p[i] - '0');
    }
    return v;
}

// A tar text field that fills its whole width has no closing NUL, so the width bounds the search
// as well.
std::string field(const char* p, std::size_t n) {
    std::size_t len = 0;
    while (len < n && p[len] != '\0') ++len;
    return std::string(p, len);
}

// The pax stream as it arrives, written into the folder as it goes.
class PaxWriter {
  public:
    PaxWriter(fs::path folder, UnpackLimits limits) : folder_(std::move(folder)), limits_(limits) {}
    // Closes the file of an entry the stream broke off in.
    ~PaxWriter() { close_file(); }

    // Pieces may be cut anywhere, so what is still due is kept in the fields between calls: first
    // the entry's data, then its padding, then the next header. A 100-byte file takes a 512-byte
    // header, 100 bytes of data and 412 of padding. Answers false once anything has failed.
    bool feed(std::string_view piece) {
        while (!piece.empty() && failure_.empty()) {
            if (ended_) return true;  // after the end blocks: bsdtar's padding
            if (remaining_ > 0) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, piece.size()));
                take_data(piece.substr(0, n));
                piece.remove_prefix(n);
                remaining_ -= n;
                if (remaining_ == 0) finish_entry();
                continue;
            }
            if (padding_ > 0) {
                const auto n = std::min(padding_, piece.size());
                piece.remove_prefix(n);
                padding_ -= n;
                continue;
            }
            const auto n = std::min(BLOCK - header_.size(), piece.size());
            header_.append(piece.substr(0, n));
            piece.remove_prefix(n);
            if (header_.size() == BLOCK) {
                // header_ is emptied before the block is handled, so the next header starts afresh
                // and complete() doesn't take this one for a header cut short.
                std::string block;
                block.swap(header_);
                on_header(block);
            }
        }
        return failure_.empty();
    }

    // Whole: the stream stopped between entries.
    bool complete() const {
        // A header cut short stays in header_, and an entry cut short leaves remaining_ above
        // zero.
        return failure_.empty() && remaining_ == 0 && header_.empty() && sink_ == Sink::none;
    }
    const std::string& failure() const { return failure_; }

  private:
    // Where the current entry's data goes. Skipped data is still counted off, or the next header
    // would be looked for in the wrong place.
    enum class Sink { none, file, pax, skip };

    void fail(std::string why) {
        // The first failure is kept, since later ones may only follow from it.
        if (failure_.empty()) failure_ = std::move(why);
        close_file();
    }

    void on_header(const std::string& b) {
        bool zero = true;
        for (char c : b)
            if (c != '\0') zero = false;
        if (zero) {
            // Two zero blocks in a row end the archive. A single one is passed over, and the next
            // real header resets the count.
            if (++zero_blocks_ >= 2) ended_ = true;
            return;
        }
        zero_blocks_ = 0;
        bool ok = true;
        const std::uint64_t header_size = octal_field(b.data() + 124, 12, ok);
        if (!ok) return fail("an entry is too big");
        const char type = b[156];
        // A size from a pax header before this entry takes the place of the one in the entry's own
        // header.
        std::uint64_t size = pax_size_ ? *pax_size_ : header_size;
        if (type == 'x' || type == 'g') {
            if (header_size > PAX_HEADER_MAX) return fail("an entry header is too big");
            // A pax header's length is its own field; pax_size_ belongs to the file entry that
            // comes after it. Type 'x' describes the next entry and is read, while 'g' speaks for
            // the whole archive and is dropped.
            size = header_size;
            sink_ = type == 'x' ? Sink::pax : Sink::skip;
            pax_.clear();
            start_data(size);
            return;
        }
        std::string name = pax_path_ ? *pax_path_ : field(b.data(), 100);
        // The ustar layout splits a long name in two: prefix "a/b" and name "c.png" make
        // "a/b/c.png". A pax path is already whole.
        if (!pax_path_ && std::memcmp(b.data() + 257, "ustar", 5) == 0) {
            const std::string prefix = field(b.data() + 345, 155);
            if (!prefix.empty()) name = prefix + "/" + name;
        }
        name = entry_name_text(name);
        // Both hold for one entry only, so they are cleared before the next header can pick them
        // up.
        pax_path_.reset();
        pax_size_.reset();
        // Folders count towards the limit as well; pax headers have returned above.
        if (++entries_ > limits_.entries) return fail("the archive has too many entries");
        // '0' and the older NUL are plain files, and '7' is a contiguous file, treated the same.
        // Links and devices fail below.
        const bool is_file = type == '0' || type == '\0' || type == '7';
        const bool is_dir = type == '5';
        if (!is_file && !is_dir) return fail("the archive holds something other than files");
        std::vector<std::string> parts;
        if (!split(name, parts)) return fail("the archive names a place outside its folder");
        if (is_dir) {
            // With no parts, as for "./", this makes nothing and succeeds: the entry is the unpack
            // folder itself.
            if (!make_dirs(parts, parts.size())) return;
            sink_ = Sink::skip;
            start_data(size);
            return;
        }
        if (parts.empty()) return fail("the archive has a file without a name");
        // The declared size is checked before the file is created, and feed() passes on no more
        // than that many bytes, so the limits hold for what is written too.
        if (size > limits_.file_bytes) return fail("a file of the archive is too big");
        if (total_ + size > limits_.total_bytes) return fail("the archive unpacks too large");
        total_ += size;
        // Makes the parent folders here, because an archive need not list a folder before the
        // files in it.
        if (!make_dirs(parts, parts.size() - 1)) return;
        fs::path target = folder_;
        for (const auto& p : parts) target /= p;
        // A later entry of the same name overwrites the earlier one. O_NOFOLLOW makes the open
        // fail if the last part is a symbolic link.
        fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) return fail(platform::os_error_text(errno));
        sink_ = Sink::file;
        start_data(size);
    }

    // The caller sets sink_ first, because an entry of size 0 is finished right here: feed() only
    // finishes entries that have data.
    void start_data(std::uint64_t size) {
        remaining_ = size;
        // Data is filled up to whole blocks: 700 bytes need 324 more, 512 need none thanks to the
        // outer remainder.
        padding_ = static_cast<std::size_t>((BLOCK - size % BLOCK) % BLOCK);
        if (size == 0) finish_entry();
    }

    void take_data(std::string_view data) {
        switch (sink_) {
            case Sink::file: {
                // write may take only part of the data, so the rest is offered again; a call
                // interrupted by a signal is repeated.
                while (!data.empty()) {
                    const ssize_t n = ::write(fd_, data.data(), data.size());
                    if (n < 0) {
                        if (errno == EINTR) continue;
                        return fail(platform::os_error_text(errno));
                    }
                    data.remove_prefix(static_cast<std::size_t>(n));
                }
                break;
            }
            case Sink::pax:
                pax_.append(data);
                break;
            default:
                break;
        }
    }

    void finish_entry() {
        // Pax records are read only once they are whole, since a piece may end in the middle of
        // one.
        if (sink_ == Sink::pax) read_pax();
        close_file();
        sink_ = Sink::none;
    }

    void close_file() {
        if (fd_ >= 0) ::close(fd_);
        // Marks it closed, so that fail(), finish_entry() and the destructor can each call this
        // without closing a descriptor twice.
        fd_ = -1;
    }

    // "<length> <key>=<value>\n" records; only the name and the size matter here.
    void read_pax() {
        // A record's length counts its own digits, the space and the newline: "16 path=a/b.png"
        // with its newline is 3 + 13 = 16 bytes.
        std::string_view rest(pax_);
        while (!rest.empty()) {
            const auto space = rest.find(' ');
            if (space == std::string_view::npos) return fail("a damaged entry header");
            std::size_t len = 0;
            for (char c : rest.substr(0, space)) {
                // A length already past the end of the data stops the loop here, before further
                // digits could overflow it.
                if (c < '0' || c > '9' || len > rest.size()) return fail("a damaged entry header");
                len = len * 10 + static_cast<std::size_t>(c - '0');
            }
            // The length must reach past its own digits and space and stay within the data. This
            // keeps the substr below valid and makes each round use up some of `rest`.
            if (len <= space + 1 || len > rest.size()) return fail("a damaged entry header");
            std::string_view record = rest.substr(space + 1, len - space - 1);
            rest.remove_prefix(len);
            if (!record.empty() && record.back() == '\n') record.remove_suffix(1);
            const auto eq = record.find('=');
            if (eq == std::string_view::npos) continue;
            const auto key = record.substr(0, eq);
            const auto value = record.substr(eq + 1);
            if (key == "path") {
                pax_path_ = std::string(value);
            } else if (key == "size") {
                std::uint64_t v = 0;
                for (char c : value) {
                    if (c < '0' || c > '9' || v > UINT64_MAX / 10) return fail("an entry is too big");
                    v = v * 10 + static_cast<std::uint64_t>(c - '0');
                }
                pax_size_ = v;
            }
        }
    }

    // The name's parts, "/" and "\" both separating; false for an absolute name or a "..".
    static bool split(const std::string& name, std::vector<std::string>& parts) {
        // A leading separator makes the name absolute; no later check would notice, because empty
        // parts are dropped.
        if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
        std::string part;
        auto flush = [&]() {
            if (part == "..") return false;
            // Empty and "." parts are dropped, so "a//./b.png" gives "a" and "b.png".
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
            return true;
        };
        for (char c : name) {
            if (c == '/' || c == '\\') {
                if (!flush()) return false;
            } else {
                part.push_back(c);
            }
        }
        // The last part has no separator after it, so it is checked and added here.
        return flush();
    }

    bool make_dirs(const std::vector<std::string>& parts, std::size_t count) {
        fs::path at = folder_;
        for (std::size_t i = 0; i < count; ++i) {
            at /= parts[i];
            // A folder that exists already is normal, as the files of one folder share it.
            if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) {
                fail(platform::os_error_text(errno));
                return false;
            }
            struct stat st {};
            // EEXIST also comes up for a file or a link. lstat doesn't follow links, so only a
            // real folder passes.
            if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                fail("the archive names a file and a folder alike");
                return false;
            }
        }
        return true;
    }

    fs::path folder_;
    UnpackLimits limits_;
    std::string header_;
    std::string pax_;
    // Set by a pax header and used by the next entry that isn't one; the same goes for pax_size_.
    std::optional<std::string> pax_path_;
    std::optional<std::uint64_t> pax_size_;
    // Bytes of the current entry's data still to come; padding_ counts the filler bytes after
    // them.
    std::uint64_t remaining_ = 0;
    std::size_t padding_ = 0;
    std::size_t entries_ = 0;
    // The sum of the declared file sizes so far, raised before each file is written.
    std::uint64_t total_ = 0;
    int zero_blocks_ = 0;
    bool ended_ = false;
    int fd_ = -1;
    Sink sink_ = Sink::none;
    std::string failure_;
};

// Errors are dropped: this is clean-up, and the caller has its own result to report.
void remove_quietly(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// An archive that wraps the skin in one top folder: its entries move up, each on its own.
void lift_single_folder(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (entries.size() != 1) return;
    std::error_code e;
    // is_directory follows links, so a link to a folder has to be ruled out separately.
    if (!entries[0].is_directory(e) || entries[0].is_symlink(e)) return;
    const fs::path inner = entries[0].path();
    for (fs::directory_iterator it(inner, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code m;
        // "Skin/skin.ini" becomes "skin.ini". An entry that can't be moved stays where it is, and
        // rmdir then leaves the inner folder alone because it isn't empty.
        fs::rename(it->path(), folder / it->path().filename(), m);
    }
    ::rmdir(inner.c_str());
}

}  // namespace

namespace {

// Unpack folders an install left when it stopped part-way (a crash): removed, unless an install
// is unpacking into one right now (it holds its lock).
void remove_leftovers(const fs::path& parent) {
    DIR* dir = ::opendir(parent.c_str());
    if (!dir) return;
    // The names are collected first, so nothing is removed while the folder is still being read.
    std::vector<fs::path> left;
    while (const dirent* e = ::readdir(dir))
        if (std::string_view(e->d_name).starts_with(UNPACKING)) left.push_back(parent / e->d_name);
    ::closedir(dir);
    for (const auto& path : left) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // LOCK_NB gives up at once when another install holds the lock, and that folder is left in
        // place. Closing the descriptor lets go of a lock taken here.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) remove_quietly(path);
        ::close(fd);
    }
}

}  // namespace

framework::Status extract_osk(const fs::path& archive, const fs::path& folder,
                              const UnpackSettings& settings) {
    const fs::path parent = folder.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return framework::fail(platform::os_error_text(ec));
    // Runs before this install makes its own hidden folder, which would look like a leftover until
    // it is locked.
    remove_leftovers(parent);
    // Placed beside the target so that the final rename stays within one parent folder. mkdtemp
    // replaces the X's in this string with the name it chose.
    std::string hidden_name = (parent / (std::string(UNPACKING) + "XXXXXX")).string();
    if (!::mkdtemp(hidden_name.data())) return framework::fail(platform::os_error_text(errno));
    // mkdtemp opens the folder to its owner alone; the mode is widened because this very folder
    // becomes the skin's.
    const fs::path hidden(hidden_name);
    ::chmod(hidden.c_str(), 0755);
    // Keeps the descriptor, and with it the lock, until the function returns by whichever way.
    struct Held {
        int fd;
        ~Held() {
            if (fd >= 0) ::close(fd);
        }
    } held{::open(hidden.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (held.fd >= 0) ::flock(held.fd, LOCK_EX);
    // The way out for every failure from here on, so that no half-filled folder stays behind.
    auto failed = [&](std::string why) {
        remove_quietly(hidden);
        return framework::fail(std::move(why));
    };
    PaxWriter writer(hidden, settings.limits);
    platform::ChildCommand cmd;
    platform::ChildStream stream;
    cmd.program = settings.bsdtar;
    // -P: names reach the reader as the archive writes them, so it refuses them itself.
    cmd.args = {"-c", "-f", "-", "-P", "--format", "pax", "@" + archive.string()};
    stream.env = {"LC_ALL=C.UTF-8"};
    stream.on_output = [&writer](std::string_view piece) { return writer.feed(piece); };
    const auto run = platform::run_child(cmd, stream);
    if (!run.ran()) return failed(run.error);
    // Asked before the exit code: when the writer has refused the stream, its text names the
    // cause, whatever state bsdtar ended in.
    if (!writer.failure().empty()) return failed(writer.failure());
    if (run.exit_code != 0) {
        const std::string err = platform::utf8_lossy(run.err);
        return failed(std::string(platform::trim_unicode_space(err)));
    }
    // An exit code of 0 doesn't show that the last entry arrived whole, so the writer is asked as
    // well.
    if (!writer.complete()) return failed("the archive ended part-way");
    // Done while the folder is still hidden, so the skin first appears under its final name with
    // its files already moved up.
    lift_single_folder(hidden);
    // Whole, it takes its place at once: over the empty folder claimed for it, or a new name.
    if (::rename(hidden.c_str(), folder.c_str()) != 0) return failed(platform::os_error_text(errno));
    return {};
}

}  // namespace skins
