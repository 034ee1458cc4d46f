// Where the program keeps what it makes for the player (exported videos directly in
// <base>/Mireloquin, saved recordings in its "Replays" folder), how a title from a page becomes a
// file name, and how a free name is chosen so that nothing saved is ever replaced.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace replay {

namespace fs = std::filesystem;

inline constexpr std::string_view NO_USER_FOLDER = "no user folder";

// The user's folders as the platform names them (platform::user_media_folders); nothing for one
// that is not known. No profile: there is no user folder at all.
struct UserFolders {
    std::optional<fs::path> profile;
    std::optional<fs::path> videos;
    std::optional<fs::path> downloads;
};

// The first of videos, downloads, profile that is a folder now (links followed), else the
// profile as it is, joined with "Mireloquin"; or NO_USER_FOLDER. Creates nothing.
std::variant<fs::path, std::string> app_videos_dir(const UserFolders& folders);
// The recordings folder inside it.
fs::path recordings_dir(const fs::path& videos_dir);

// A name holds at most 255 bytes here; a stem leaves room for " (999)." and the longest
// extension the program saves ("osrec").
inline constexpr std::size_t STEM_MAX_BYTES = 255 - 7 - 5;

// Drops <>:"/\|?* and the C0/C1 controls, trims Unicode white space, drops trailing full stops,
// then keeps at most 120 scalars (and STEM_MAX_BYTES bytes); "replay" when nothing is left.
std::string safe_file_stem(std::string_view name);

// "stem.ext", else the first free "stem (n).ext" for n = 2..998, else "stem (999).ext" unchecked.
// A name counts as taken when anything answers to it (a folder too, links followed).
fs::path write_unique_file(const fs::path& folder, std::string_view stem, std::string_view ext);

// True when the path is one plain component directly inside the folder.
bool lies_directly_in(const fs::path& folder, const fs::path& path);

// A new file, created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW): an existing name, a link included,
// is never opened. The descriptor, or the system's error text.
std::variant<int, std::string> create_new_file(const fs::path& path, mode_t mode = 0644);

// Writes everything; 0, or the errno of the failed write.
int write_all(int fd, const char* data, std::size_t size);

// The file's bytes when it holds at most max_bytes; the system's error text on a failed read.
// Nothing is read of a larger file ("too big" is the caller's to word).
struct FileBytes {
    std::optional<std::string> bytes;
    std::string error;
    bool too_big = false;
};
FileBytes read_at_most(int fd, std::size_t max_bytes);

// Milliseconds since 1970, rounded down; 0 before 1970.
std::uint64_t ms_since_1970(const struct timespec& t);

// Text for the pages: the path's bytes with invalid UTF-8 replaced by U+FFFD.
std::string path_text(const fs::path& path);

// Unicode white space cut at both ends, then double quotes at both ends (a pasted path).
std::string clean_path_argument(std::string_view text);

// The last component's extension by the platform's rule (after its last ".", none for a name
// whose only "." is its first character, "." or ".."), without the dot.
std::string extension_of(const fs::path& path);

}  // namespace replay
