/*
 * Picks the osu!stable settings file and pulls single values out of settings text. stable_user_cfg
 * does the file work, and the text it returns is what the other functions parse;
 * stable_window_settings chains the two steps. The Songs folder is joined by string rules chosen
 * through PathStyle, so Windows paths can be resolved on a system that does not use them. A window
 * size that fails its checks is treated like a missing one.
 */
#include "osu/installations/settings_files.h"

#include <sys/stat.h>

#include "osu/text.h"
#include "platform/read_file.h"
#include "platform/settings_text.h"
#include "platform/text.h"

namespace osu {
namespace {

using platform::for_each_setting;

namespace fs = std::filesystem;

std::optional<std::uint32_t> size_value(std::string_view v) {
    const auto n = platform::parse_decimal(v);
    // The range is tested before the cast, since 4294967296 would otherwise wrap to 0.
    if (!n || *n > 0xFFFFFFFFu || *n < 200) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

bool is_sep(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The Windows prefix of a path: "C:", "\\server\share", "\\?\...", "\\.\device"; its length.
std::size_t windows_prefix(std::string_view p) {
    if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') return 2;
    if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) {
        if (p.size() >= 3 && (p[2] == '?' || p[2] == '.')) {
            // A verbatim or device prefix runs to the next separator.
            std::size_t i = 4;
            while (i < p.size() && !is_sep(p[i])) ++i;
            // For \\?\C:\x the scan starts at index 4 and stops at 6. With only \\? the start is
            // already past the end, so the result is capped at 3.
            return std::min(i, p.size());
        }
        // UNC: \\server\share
        std::size_t i = 2;
        while (i < p.size() && !is_sep(p[i])) ++i;
        // Steps over the separator between server and share, so the share name is counted too:
        // \\srv\share\osu! gives 11.
        if (i < p.size()) ++i;
        while (i < p.size() && !is_sep(p[i])) ++i;
        return i;
    }
    return 0;
}

std::string windows_join(std::string_view dir, std::string_view rel) {
    const std::size_t rel_prefix = windows_prefix(rel);
    const bool rel_root = rel.size() > rel_prefix && is_sep(rel[rel_prefix]);
    // A drive prefix is exactly 2 long, so a longer one belongs to a share or device path, which
    // is complete in itself.
    const bool unc_or_device = rel_prefix > 2;
    if (unc_or_device || (rel_prefix == 2 && rel_root)) return std::string(rel);  // absolute
    if (rel_prefix == 2) return std::string(rel);  // a drive without a root replaces the folder
    // Rooted but without a drive, so only the folder's prefix is kept: \Maps under C:\osu! becomes
    // C:\Maps, and under \\srv\share\osu! it becomes \\srv\share\Maps.
    if (rel_root) return std::string(dir.substr(0, windows_prefix(dir))) + std::string(rel);
    std::string out(dir);
    // A bare C: gets no separator, since C:Songs is relative to that drive's current folder while
    // C:\Songs starts at its root.
    if (!out.empty() && !is_sep(out.back()) && !(out.size() == 2 && windows_prefix(out) == 2)) {
        out.push_back('\\');
    }
    return out + std::string(rel);
}

std::string posix_join(std::string_view dir, std::string_view rel) {
    if (!rel.empty() && rel.front() == '/') return std::string(rel);
    std::string out(dir);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    return out + std::string(rel);
}

std::string songs_folder_text(std::string_view text) {
    std::string folder = "Songs";
    for_each_setting(text, [&](std::string_view key, std::string_view value) {
        if (key != "BeatmapDirectory") return false;
        if (!value.empty()) folder = std::string(value);
        // Stops at the first BeatmapDirectory even when it is empty, so a later line cannot
        // replace the default.
        return true;
    });
    return folder;
}

}  // namespace

std::optional<std::string> stable_user_cfg(const fs::path& stable_dir) {
    std::error_code ec;
    fs::directory_iterator it(stable_dir, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> newest;
    struct timespec newest_time {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = utf8_lossy(it->path().filename().native());
        if (name.size() <= 4 || name.rfind("osu!.", 0) != 0 ||
            name.compare(name.size() - 4, 4, ".cfg") != 0) {
            continue;
        }
        // The Linux listing carries no times: only qualifying names are asked for theirs.
        struct stat st {};
        // stat follows links, so a link is dated by its target and a dangling one is skipped.
        if (::stat(it->path().c_str(), &st) != 0) continue;
        const struct timespec t = st.st_mtim;
        // Seconds decide first and nanoseconds break ties: 100 s 5 ns beats 100 s 3 ns. On fully
        // equal times the file listed first stays.
        if (!newest || t.tv_sec > newest_time.tv_sec ||
            (t.tv_sec == newest_time.tv_sec && t.tv_nsec > newest_time.tv_nsec)) {
            newest = it->path();
            newest_time = t;
        }
    }
    if (!newest) return std::nullopt;
    const auto bytes = platform::read_file(*newest);
    // A directory can carry a matching name, so it is ruled out here. No older file is tried when
    // the newest cannot be used.
    if (!bytes || fs::is_directory(*newest, ec)) return std::nullopt;
    return utf8_lossy(*bytes);
}

std::optional<std::uint32_t> cfg_get_size(std::string_view text, std::string_view key) {
    const auto v = cfg_get(text, key);
    if (!v) return std::nullopt;
    return size_value(*v);
}

std::optional<WindowSize> stable_window_cfg(std::string_view text) {
    std::optional<std::uint32_t> width, height;
    if (cfg_get(text, "Fullscreen") == "1") {
        width = cfg_get_size(text, "WidthFullscreen");
        // Each side falls back alone: a WidthFullscreen of 0 is below 200, so Width is used, while
        // a valid HeightFullscreen is still kept.
        if (!width) width = cfg_get_size(text, "Width");
        height = cfg_get_size(text, "HeightFullscreen");
        if (!height) height = cfg_get_size(text, "Height");
    } else {
        width = cfg_get_size(text, "Width");
        height = cfg_get_size(text, "Height");
    }
    if (!width || !height) return std::nullopt;
    return WindowSize{*width, *height};
}

std::optional<StableWindowSettings> stable_window_settings(const fs::path& stable_dir) {
    const auto text = stable_user_cfg(stable_dir);
    if (!text) return std::nullopt;
    // Settings without a usable size still yield a record, with size left empty.
    return StableWindowSettings{stable_cfg_fullscreen(*text), stable_window_cfg(*text)};
}

bool stable_cfg_fullscreen(std::string_view text) {
    bool on = false;
    for_each_setting(text, [&](std::string_view key, std::string_view value) {
        on = key == "Fullscreen" && value == "1";
        // Returning true ends the walk, which keeps a later line from setting the result back to
        // false.
        return on;
    });
    return on;
}

std::string stable_songs_dir(std::string_view text, std::string_view stable_dir, PathStyle style) {
    const std::string folder = songs_folder_text(text);
    return style == PathStyle::windows ? windows_join(stable_dir, folder)
                                       : posix_join(stable_dir, folder);
}

fs::path stable_songs_dir(std::string_view text, const fs::path& stable_dir) {
    return fs::path(stable_songs_dir(text, stable_dir.native(), PathStyle::posix));
}

std::optional<std::string> lazer_skin_id(std::string_view game_ini) {
    const auto v = cfg_get(game_ini, "Skin");
    if (!v || v->empty()) return std::nullopt;
    std::string id = ascii_lower(*v);
    // Only the length is checked; which characters fill the 36 bytes is not.
    if (id.size() != 36) return std::nullopt;
    return id;
}

}  // namespace osu
