/*
 * Lists the videos of a folder as JSON and checks a single file before a desktop call receives it.
 * Opening and revealing go through existing_file_with, which looks at extension and file type.
 * Deleting goes through deletable_saved_file, which also resolves links and compares the folder.
 * Nothing is cached, so each call sees the disk as it is at that moment.
 */
#include "replay/videos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/text.h"
#include "replay/videos_dir.h"

namespace replay {

namespace {

// `ext` comes without its dot. A file named just ".mp4" does not match, because a leading dot
// starts no extension.
bool has_extension(const fs::path& path, std::string_view ext) {
    const std::string e = extension_of(path);
    return e.size() == ext.size() && platform::ascii_iequal(e, ext);
}

// realpath needs an existing path, so a missing file gives nothing. Its result is allocated with
// malloc and must be released with free.
std::optional<fs::path> resolved(const fs::path& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    fs::path out(real);
    std::free(real);
    return out;
}

}  // namespace

// A folder that cannot be opened gives an empty array, the same as one without videos.
std::string list_saved_videos(const fs::path& folder) {
    struct Entry {
        std::string path, name;
        std::uint64_t size, ms;
    };
    std::vector<Entry> entries;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const fs::path name(e->d_name);
            // The name is tested first, so other files cost no fstatat.
            if (!has_extension(name, "mp4")) continue;
            struct stat info {};
            if (::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode))
                continue;
            entries.push_back({path_text(folder / name), path_text(name.stem()),
                               static_cast<std::uint64_t>(info.st_size),
                               ms_since_1970(info.st_mtim)});
        }
        ::closedir(dir);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.ms > b.ms; });
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (auto& e : entries)
        out.push_back({{"path", std::move(e.path)},
                       {"name", std::move(e.name)},
                       {"size", e.size},
                       {"ms", e.ms}});
    return out.dump();
}

std::optional<fs::path> existing_file_with(std::string_view path,
                                           std::initializer_list<std::string_view> extensions) {
    const fs::path p{std::string(path)};
    // The extension is that of the path as given, even when it is a link to a file with another
    // name.
    if (std::none_of(extensions.begin(), extensions.end(),
                     [&](std::string_view ext) { return has_extension(p, ext); }))
        return std::nullopt;
    struct stat info {};
    if (::stat(p.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return p;
}

std::optional<std::string> open_video(std::string_view path, const DesktopCall& open_file) {
    const auto file = existing_file_with(path, {"mp4"});
    if (!file) return std::string(VIDEO_GONE);
    return open_file(*file);
}

std::optional<std::string> reveal_video(std::string_view path, const DesktopCall& show_in_folder) {
    const auto file = existing_file_with(path, {"mp4", "osr", "osrec"});
    if (!file) return std::string(FILE_GONE);
    return show_in_folder(*file);
}

std::variant<fs::path, std::string> deletable_saved_file(const fs::path& videos_dir,
                                                         std::string_view path) {
    const fs::path given{std::string(path)};
    const bool video = has_extension(given, "mp4");
    // The given extension picks the one folder that counts: .mp4 the videos folder, anything else
    // the recordings folder.
    const fs::path allowed = video ? videos_dir : recordings_dir(videos_dir);
    const std::string gone = "That file is not there any more.";
    const std::string refused = "Only the app's own saved replays and videos can be deleted here.";
    // Both sides are resolved, so a videos folder reached through a link still compares equal.
    // With the folder /v, "/v/x/../a.mp4" becomes /v/a.mp4 and passes if x is a folder there,
    // while "/v/x/b.mp4" has the parent /v/x and is refused.
    const auto folder = resolved(allowed);
    if (!folder) return gone;
    const auto file = resolved(given);
    if (!file) return gone;
    if (!file->has_parent_path() || file->parent_path() != *folder) return refused;
    // Checked again on the resolved name, since a link called a.mp4 may lead to a file of another
    // kind in the same folder.
    if (!has_extension(*file, video ? "mp4" : "osrec")) return refused;
    // Only a file goes to the trash: a folder named like a video is not one.
    struct stat info {};
    if (::lstat(file->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return gone;
    return *file;
}

std::optional<std::string> delete_rec(const std::variant<fs::path, std::string>& videos_dir,
                                      std::string_view path, const DesktopCall& trash) {
    if (const auto* error = std::get_if<std::string>(&videos_dir)) return *error;
    auto target = deletable_saved_file(std::get<fs::path>(videos_dir), path);
    if (auto* error = std::get_if<std::string>(&target)) return *error;
    const bool video = has_extension(fs::path{std::string(path)}, "mp4");
    // A value from `trash` means failure; its system text is replaced by a fixed sentence.
    if (trash(std::get<fs::path>(target)))
        return std::string(video ? "The video could not be deleted." : "The replay could not be deleted.");
    return std::nullopt;
}

}  // namespace replay
