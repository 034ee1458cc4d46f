/*
 * Walks the text line by line and hands the callback trimmed views into it, without copying;
 * cfg_get copies the first match and stops the walk.
 */
#include "platform/settings_text.h"

#include "platform/text.h"

namespace platform {

void for_each_setting(std::string_view text,
                      const std::function<bool(std::string_view key, std::string_view value)>& f) {
    while (true) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The first "=" splits the line, so "a = b=c" gives key "a" and value "b=c".
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos &&
            f(trim_unicode_space(line.substr(0, eq)), trim_unicode_space(line.substr(eq + 1))))
            return;
        // The last line needs no line feed: npos made substr take all the rest.
        if (lf == std::string_view::npos) return;
        text.remove_prefix(lf + 1);
    }
}

std::optional<std::string> cfg_get(std::string_view text, std::string_view key) {
    std::optional<std::string> out;
    for_each_setting(text, [&](std::string_view k, std::string_view value) {
        if (k != key) return false;
        out = std::string(value);
        return true;
    });
    return out;
}

}  // namespace platform
