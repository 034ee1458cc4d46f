/*
 * Tests or transforms what a page hands over, then passes it to the host's desktop object and
 * returns the status that comes back. accepted_link and copyable_text are pure checks run before
 * open_url and copy_text touch the desktop. shell_open picks between starting a known program and
 * opening a URI, with file_uri turning a path into such a URI. The cursor log goes its own way:
 * cursor_log_line formats a line and cursor_log appends it to a bounded file.
 */
#include "shell/system_services.h"

#include <cstdio>
#include <fstream>

#include "platform/append_file.h"
#include "shell/helpers.h"
#include "shell/neighbours.h"

namespace shell {

bool accepted_link(std::string_view url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

bool copyable_text(std::string_view text) {
    if (text.empty() || text.size() > COPY_MAX_BYTES) return false;
    // Explicit ASCII ranges keep the locale out of the decision. One space, newline or byte of a
    // multi-byte UTF-8 character refuses the whole text.
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '/' ||
                        c == '.' || c == '?' || c == '=' || c == '&';
        if (!ok) return false;
    }
    return true;
}

std::string debug_line(std::string_view line) {
    return "page: " + std::string(first_code_points(line, DEBUG_LINE_MAX_POINTS));
}

framework::Status open_url(Host& host, const std::string& url) {
    if (!accepted_link(url)) return framework::fail(std::string(ONLY_HTTP_TEXT));
    return host.desktop().open_uri(url);
}

std::string file_uri(const std::filesystem::path& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char ch : path.string()) {
        // char may be signed, and a negative value would index before the start of `digits`. As
        // unsigned, 0xC3 gives digits[12] and digits[3], so "%C3".
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

framework::Status shell_open(Host& host, const std::string& target,
                             const std::function<std::optional<std::string>()>& current_osu_exe) {
    // An empty std::function throws when called, so it is tested first.
    if (const auto exe = current_osu_exe ? current_osu_exe() : std::nullopt)
        return host.desktop().start_program(*exe, target);
    // A link with a scheme goes as it is; anything else is a file of this machine.
    const auto colon = target.find(':');
    const auto slash = target.find('/');
    const bool has_scheme =
        colon != std::string::npos && colon > 0 && (slash == std::string::npos || colon < slash);
    if (has_scheme) return host.desktop().open_uri(target);
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(target, ec);
    return host.desktop().open_uri(file_uri(ec ? std::filesystem::path(target) : absolute));
}

framework::Status shell_open(Host& host, const std::string& target) {
    return shell_open(host, target, neighbours().current_osu_exe);
}

framework::Status copy_text(Host& host, const std::string& text) {
    if (!copyable_text(text)) return framework::fail(std::string(COPY_REFUSED_TEXT));
    return host.desktop().copy_to_clipboard(text);
}

std::string cursor_log_line(std::chrono::system_clock::time_point when, std::string_view text) {
    const std::uint64_t ms = ms_since_1970(when);
    // Keeps the milliseconds since UTC midnight: 90'061'005 leaves 3'661'005, printed as
    // "[3661.005] ".
    const std::uint64_t of_day = ms % 86'400'000u;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%llu.%03llu] ",
                  static_cast<unsigned long long>(of_day / 1000),
                  static_cast<unsigned long long>(of_day % 1000));
    std::string line = stamp;
    line += text;
    line += '\n';
    return line;
}

void cursor_log(const std::optional<std::filesystem::path>& data_dir, std::string_view text,
                std::chrono::system_clock::time_point when) {
    if (!data_dir) return;
    // Taking the error code keeps a failed folder creation from throwing; the append is tried
    // regardless.
    std::error_code ec;
    std::filesystem::create_directories(*data_dir, ec);
    platform::append_bounded(*data_dir / CURSOR_LOG_NAME, cursor_log_line(when, text),
                             CURSOR_LOG_LIMIT);
}

}  // namespace shell
