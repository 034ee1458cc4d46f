/*
 * Reads and edits tosu.env as a list of lines, leaving lines it does not know in place. The edits
 * are pure text functions: they split with env_lines, change whole lines and join them again,
 * reporting through changed whether a setting differed. write_tosu_env puts tosu_env_edit between
 * a read and a replace under the file's lock. tosu_folders reads the same file without a lock to
 * work out the static folder.
 */
#include "tosu/env.h"

#include <mutex>

#include "platform/read_file.h"
#include "platform/text.h"
#include "tosu/files.h"

namespace tosu {

namespace fs = std::filesystem;

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Only leading white space is forgiven: "  KEY=1" is a setting, but "#KEY=1" and "KEY =1" are not
// and stay untouched.
bool is_setting(std::string_view line, std::string_view prefix) {
    return starts_with(platform::trim_unicode_space_start(line), prefix);
}

// Ends every line, the last one included, so text without a final line end gains one.
std::string join(const std::vector<std::string>& lines, std::string_view eol) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += eol;
    }
    return out;
}

// Copies the lines because the edits below assign to them, which views into the text do not allow.
std::vector<std::string> owned_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (auto line : env_lines(text)) lines.emplace_back(line);
    return lines;
}

}  // namespace

// The views point into text, which must outlive them. "a\r\n\nb" gives "a", "" and "b", and an
// empty text gives no lines.
std::vector<std::string_view> env_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        auto end = lf;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = lf + 1;
    }
    return lines;
}

std::optional<std::string> env_value(std::string_view text, std::string_view key) {
    const std::string prefix = std::string(key) + "=";
    for (auto line : env_lines(text)) {
        const auto trimmed = platform::trim_unicode_space(line);
        if (!starts_with(trimmed, prefix)) continue;
        // Trimmed again because blanks may follow the equals sign. KEY="" yields an empty string,
        // which differs from the nullopt of a missing key.
        auto value = platform::trim_unicode_space(trimmed.substr(prefix.size()));
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        return std::string(value);
    }
    return std::nullopt;
}

EnvEdit env_set(std::string_view text, std::string_view key, std::string_view value) {
    // One CRLF anywhere makes every line end CRLF, so a file with mixed ends comes out uniform.
    const std::string_view eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const std::string prefix = std::string(key) + "=";
    const std::string wanted = prefix + std::string(value);
    auto lines = owned_lines(text);
    bool present = false, changed = false;
    // Goes on after the first match, so duplicates of the key all end up with the same value.
    for (auto& line : lines) {
        if (!is_setting(line, prefix)) continue;
        present = true;
        if (platform::trim_unicode_space(line) != wanted) {
            line = wanted;
            changed = true;
        }
    }
    if (!present) {
        lines.push_back(wanted);
        changed = true;
    }
    return {join(lines, eol), changed};
}

EnvEdit tosu_env_edit(std::string_view text, std::string_view page_host) {
    constexpr std::string_view allow = "ALLOWED_IPS=";
    constexpr std::string_view dashboard = "OPEN_DASHBOARD_ON_STARTUP=";
    const std::string dashboard_off = std::string(dashboard) + "false";
    auto lines = owned_lines(text);
    bool changed = false, allow_seen = false, dashboard_seen = false;
    for (auto& line : lines) {
        if (is_setting(line, allow)) {
            allow_seen = true;
            if (line.find(page_host) == std::string::npos) {
                line += ",";
                line += page_host;
                changed = true;
            }
        } else if (is_setting(line, dashboard)) {
            dashboard_seen = true;
            if (platform::trim_unicode_space(line) != dashboard_off) {
                line = dashboard_off;
                changed = true;
            }
        }
    }
    if (!allow_seen) {
        lines.push_back(std::string(allow) + "127.0.0.1,localhost,absolute," +
                        std::string(page_host));
        changed = true;
    }
    if (!dashboard_seen) {
        lines.push_back(dashboard_off);
        changed = true;
    }
    // changed speaks of settings only: the joined text may differ in its line ends while changed
    // is false, and write_tosu_env then leaves the file alone.
    return {join(lines, "\r\n"), changed};
}

bool write_tosu_env(const fs::path& tosu_exe, std::string_view page_host) {
    const fs::path dir = tosu_exe.parent_path();
    if (dir.empty()) return false;
    const fs::path env = dir / "tosu.env";
    // Held from the read to the replace, so another edit under the same lock cannot slip in
    // between and be lost. The backup has its own path and so its own mutex, taken while this one
    // is held.
    std::lock_guard guard(file_lock(env));
    const auto text = platform::read_file(env);
    if (!text || !platform::utf8_valid(*text)) return false;
    const auto edit = tosu_env_edit(*text, page_host);
    if (!edit.changed) return false;
    {
        // The backup is a courtesy: a failed copy does not hold back the edit tosu needs.
        std::lock_guard backup_guard(file_lock(dir / ENV_BACKUP_NAME));
        (void)replace_file(dir / ENV_BACKUP_NAME, *text);
    }
    return static_cast<bool>(replace_file(env, edit.text));
}

fs::path tosu_static_value(std::string_view env_text, const fs::path& dir) {
    // A missing key and an empty value both end up as "./static", taken relative to tosu's folder
    // and not to the working directory.
    auto v = env_value(env_text, "STATIC_FOLDER_PATH").value_or("");
    if (v.empty()) v = "./static";
    const fs::path value(v);
    if (value.is_absolute()) return value;
    return dir / value;
}

std::optional<TosuFolders> tosu_folders(const fs::path& tosu_exe) {
    const fs::path dir = tosu_exe.parent_path();
    if (dir.empty()) return std::nullopt;
    TosuFolders f;
    f.dir = dir;
    const auto text = platform::read_file(dir / "tosu.env");
    // Invalid UTF-8 is replaced here, not refused as in write_tosu_env, because this text is not
    // written back.
    if (text) f.env_text = platform::utf8_lossy(*text);
    f.static_dir = tosu_static_value(f.env_text, dir);
    return f;
}

}  // namespace tosu
