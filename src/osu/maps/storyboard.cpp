#include "osu/maps/storyboard.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "osu/text.h"
#include "platform/os_error.h"
#include "platform/read_file.h"

namespace osu {
namespace {

// The part after the last dot, none when the only dot is the first character.
std::string_view extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool picture_extension(std::string_view ext) {
    const std::string e = ascii_lower(ext);
    return e == "png" || e == "jpg" || e == "jpeg";
}

std::optional<std::string> canonical(const fs::path& p, int& error) {
    std::unique_ptr<char, decltype(&::free)> r(::realpath(p.c_str(), nullptr), &::free);
    if (!r) {
        error = errno;
        return std::nullopt;
    }
    return std::string(r.get());
}

// One name in a folder: the exact name when it is there, else the first listed that equals it
// with ASCII case ignored, else the name as given (the resolve then reports it missing).
std::string find_name(const fs::path& folder, const std::string& name) {
    struct stat st {};
    if (::lstat((folder / name).c_str(), &st) == 0) return name;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return name;
    std::string found = name;
    while (const dirent* e = ::readdir(d)) {
        if (ascii_iequal(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

void sort_by_bytes(std::vector<std::string>& texts) {
    std::stable_sort(texts.begin(), texts.end());
}

StoryboardFiles collect_storyboard_files(const fs::path& set_folder) {
    StoryboardFiles out;
    struct Entry {
        fs::path folder;
        std::string relative;  // "" for the set folder, else "a/b/"
        int depth;
    };
    std::vector<Entry> stack{{set_folder, "", 0}};
    while (!stack.empty()) {
        const Entry at = std::move(stack.back());
        stack.pop_back();
        DIR* d = ::opendir(at.folder.c_str());
        if (!d) continue;
        const int fd = ::dirfd(d);
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            // The entry's type as the listing gives it; a link (or a type the file system
            // does not list) is looked at, so links are followed.
            bool folder = e->d_type == DT_DIR;
            if (e->d_type != DT_DIR && e->d_type != DT_REG) {
                struct stat st {};
                if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
                folder = S_ISDIR(st.st_mode);
            }
            if (folder) {
                if (at.depth < STORYBOARD_MAX_DEPTH)
                    stack.push_back({at.folder / std::string(name),
                                     at.relative + std::string(name) + "/", at.depth + 1});
                continue;
            }
            const std::string_view ext = extension(name);
            if (ascii_lower(ext) == "osb") {
                if (at.depth != 0 || out.osb) continue;
                auto bytes = platform::read_file(at.folder / std::string(name));
                if (bytes && platform::utf8_valid(*bytes)) out.osb = std::move(*bytes);
            } else if (picture_extension(ext)) {
                if (out.files.size() >= STORYBOARD_MAX_FILES) continue;
                std::string rel = utf8_lossy(at.relative + std::string(name));
                std::replace(rel.begin(), rel.end(), '\\', '/');
                out.files.push_back(ascii_lower(rel));
            }
        }
        ::closedir(d);
    }
    sort_by_bytes(out.files);
    return out;
}

nlohmann::ordered_json storyboard_files_json(const StoryboardFiles& files) {
    nlohmann::ordered_json j;
    j["osb"] = files.osb ? nlohmann::ordered_json(*files.osb) : nlohmann::ordered_json(nullptr);
    j["files"] = files.files;
    return j;
}

std::variant<fs::path, std::string> map_picture_file(const fs::path& set_folder,
                                                     std::string_view path) {
    const std::string refused(NOT_A_PICTURE_TEXT);
    if (path.empty() || path.find("..") != std::string_view::npos ||
        path.find(':') != std::string_view::npos || path.front() == '/' || path.front() == '\\')
        return refused;
    const std::string lower = ascii_lower(path);
    if (!lower.ends_with(".png") && !lower.ends_with(".jpg") && !lower.ends_with(".jpeg"))
        return refused;
    int error = 0;
    const auto root = canonical(set_folder, error);
    if (!root) return platform::os_error_text(error);
    // The page writes "/" and osu! may have written "\": both separate names here.
    fs::path joined = set_folder;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string name(path.substr(start, end - start));
        if (!name.empty()) joined /= find_name(joined, name);
        start = end + 1;
    }
    const auto file = canonical(joined, error);
    if (!file) return platform::os_error_text(error);
    // Inside means below the folder name by name, not a shared text prefix.
    const fs::path root_path(*root), file_path(*file);
    auto r = root_path.begin();
    auto f = file_path.begin();
    for (; r != root_path.end(); ++r, ++f)
        if (f == file_path.end() || *r != *f) return refused;
    if (f == file_path.end()) return refused;
    return file_path;
}

}  // namespace osu
