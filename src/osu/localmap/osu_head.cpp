/*
 * Reads single values out of .osu text without parsing the format as a whole. Everything rests on
 * for_each_line: osu_head_field uses it to find a key, the number and audio readers build on that,
 * and osu_events_background walks the events section with it. File names taken from the text are
 * untrusted and pass leaves_folder before being returned. parse_osu_head joins these for a file in
 * an ordinary folder, where audio and picture must lie beside the .osu file.
 */
#include "osu/localmap/osu_head.h"

#include <vector>

#include "osu/localmap/md5.h"
#include "osu/text.h"
#include "platform/read_file.h"

namespace osu {
namespace {

namespace fs = std::filesystem;

// Lines cut after every line feed (a carriage return before it dropped), each trimmed; a text
// ending in a line feed has no empty line after it.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The visitor ends the walk by returning true; false asks for the next line.
        if (f(trim_unicode_space(line))) return;
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
    }
}

// Deliberately coarse: any separator or double dot refuses the name, so "bg/1.jpg" and even
// "a..b.mp3" are turned down. Backslashes count too, as the Windows separator.
bool leaves_folder(std::string_view name) {
    return name.find("..") != std::string_view::npos || name.find('/') != std::string_view::npos ||
           name.find('\\') != std::string_view::npos;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<fs::path> existing_file_beside(const fs::path& folder,
                                             const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    fs::path p = folder / *name;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    return p;
}

}  // namespace

std::optional<std::string> osu_head_field(std::string_view text, std::string_view key) {
    std::optional<std::string> out;
    for_each_line(text, [&](std::string_view line) {
        // A prefix is not enough: the key "Title" also begins "TitleUnicode:x", but what follows
        // it there is "U" and not a colon, so that line is passed over.
        if (line.size() < key.size() || line.substr(0, key.size()) != key) return false;
        const std::string_view rest = trim_unicode_space_start(line.substr(key.size()));
        if (rest.empty() || rest.front() != ':') return false;
        const std::string_view value = trim_unicode_space(rest.substr(1));
        if (!value.empty()) out = std::string(value);
        return true;
    });
    return out;
}

std::int64_t osu_number_field(std::string_view text, std::string_view key) {
    const auto value = osu_head_field(text, key);
    if (!value) return 0;
    std::string_view v = *value;
    bool negative = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests that n * 10 + digit fits before computing it; unsigned arithmetic would otherwise
        // wrap silently to a small, plausible number.
        if (n > (UINT64_MAX - digit) / 10) return 0;
        n = n * 10 + digit;
        // One more than INT64_MAX is let through here and refused after the loop. Leaving early
        // keeps long digit runs short.
        if (n > static_cast<std::uint64_t>(INT64_MAX) + 1) return 0;
    }
    // A minus sign is accepted as syntax but yields 0, as ids are positive: "+75" gives 75, "-75"
    // gives 0.
    if (negative || n == 0 || n > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    return static_cast<std::int64_t>(n);
}

std::optional<std::string> osu_audio_filename(std::string_view text) {
    auto name = osu_head_field(text, "AudioFilename");
    if (!name || leaves_folder(*name)) return std::nullopt;
    return name;
}

std::optional<std::string> osu_events_background(std::string_view text) {
    static constexpr std::string_view kEvents = "[Events]";
    const std::size_t at = text.find(kEvents);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view section = text.substr(at + kEvents.size());
    // When the header does not occur again, find gives npos and substr keeps everything to the
    // end.
    section = section.substr(0, section.find(kEvents));

    std::optional<std::string> out;
    for_each_line(section, [&](std::string_view line) {
        // The first line seen is what follows the header on its own line, normally nothing. This
        // test also keeps front() off an empty view.
        if (line.empty()) return false;
        // The next section's header ends the search.
        if (line.front() == '[') return true;
        if (line.substr(0, 4) != "0,0,") return false;
        std::string_view field = line.substr(4);
        // From 0,0,"bg.jpg",0,0 the field is cut at the next comma, then trimmed and stripped of
        // its quotes, leaving bg.jpg.
        field = field.substr(0, field.find(','));
        field = trim_unicode_space(field);
        while (!field.empty() && field.front() == '"') field.remove_prefix(1);
        while (!field.empty() && field.back() == '"') field.remove_suffix(1);
        if (leaves_folder(field)) return true;
        const std::string lower = ascii_lower(field);
        if (ends_with(lower, ".jpg") || ends_with(lower, ".jpeg") || ends_with(lower, ".png")) {
            // The extension is judged on a lowered copy, but the name is returned as written,
            // since file systems may tell letter case apart.
            out = std::string(field);
        }
        return true;
    });
    return out;
}

std::optional<LocalMapHead> parse_osu_head(const fs::path& path, std::string_view md5) {
    const auto bytes = platform::read_file(path);
    if (!bytes) return std::nullopt;
    // Compared on the raw bytes, before the lossy conversion to UTF-8 can alter them.
    if (!ascii_iequal(md5_hex(*bytes), md5)) return std::nullopt;
    LocalMapHead head;
    head.osu = utf8_lossy(*bytes);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : path;
    head.audio = existing_file_beside(folder, osu_audio_filename(head.osu));
    head.background = existing_file_beside(folder, osu_events_background(head.osu));
    head.beatmap_id = osu_number_field(head.osu, "BeatmapID");
    head.set_id = osu_number_field(head.osu, "BeatmapSetID");
    return head;
}

}  // namespace osu
