/*
 * Stateless conversions between the shell's values and the text or numbers that others read. The
 * text functions walk their input byte by byte and handle UTF-8 sequences only where a character's
 * width matters. Times are unsigned milliseconds throughout, so a file's write time from
 * entry_if_newer can be compared directly with a value from now_ms.
 */
#include "shell/helpers.h"

#include <sys/stat.h>

#include "platform/text.h"

namespace shell {

std::string ps_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\'') {
            out += "''";
            continue;
        }
        // U+2018..U+201B are E2 80 98..9B in UTF-8.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            // The bounds test has already shown that this third byte exists, so a sequence cut off
            // at the end is copied unchanged. U+2019 (E2 80 99) goes out twice, as six bytes.
            const unsigned char last = static_cast<unsigned char>(text[i + 2]);
            if (last >= 0x98 && last <= 0x9B) {
                out.append(text.substr(i, 3));
                out.append(text.substr(i, 3));
                // Together with the loop's own increment this passes all three bytes.
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::uint64_t ms_since_1970(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    // Checked before the cast, since a negative count would wrap to a huge unsigned time.
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::floor<std::chrono::milliseconds>(since).count());
}

std::uint64_t now_ms() { return ms_since_1970(std::chrono::system_clock::now()); }

std::optional<std::pair<std::uint64_t, std::string>> entry_if_newer(
    const std::filesystem::directory_entry& entry, std::uint64_t since_ms) {
    struct stat info {};
    // lstat: the listing's own entry, not what a link points at.
    if (::lstat(entry.path().c_str(), &info) != 0) return std::nullopt;
    if (info.st_mtim.tv_sec < 0) return std::nullopt;
    // The nanoseconds are truncated: 5 s and 999999999 ns give 5999.
    const std::uint64_t ms = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000u;
    if (ms <= since_ms) return std::nullopt;
    return std::make_pair(ms, platform::utf8_lossy(entry.path().string()));
}

std::string http_reply_json(std::uint16_t status, std::string_view body) {
    const std::string text = platform::utf8_lossy(body);
    std::string out;
    // The fixed text takes 21 bytes and the status at most 5, so 32 covers both; escapes may still
    // make the string grow.
    out.reserve(text.size() + 32);
    out += "{\"status\":";
    out += std::to_string(status);
    out += ",\"body\":\"";
    static constexpr char digits[] = "0123456789abcdef";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += digits[c >> 4];
                    out += digits[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += "\"}";
    return out;
}

void hex_string(std::span<const std::uint8_t> bytes, std::string& out) {
    static constexpr char digits[] = "0123456789abcdef";
    out.reserve(out.size() + bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

std::vector<std::string_view> flagged_labels(const std::map<std::string, bool, std::less<>>& on) {
    std::vector<std::string_view> out;
    for (const auto& widget : OVERLAY_WIDGETS) {
        const auto it = on.find(widget.label);
        // The view pushed is the table's label, not the map's key, so the result stays valid after
        // the map is gone. Keys the table doesn't know are ignored.
        if (it != on.end() && it->second) out.push_back(widget.label);
    }
    return out;
}

std::string_view first_code_points(std::string_view text, std::size_t max_points) {
    std::size_t i = 0, points = 0;
    while (i < text.size() && points < max_points) {
        // Steps over a lead byte, then over its continuation bytes (10xxxxxx), so C3 A9 counts as
        // one point and the cut never splits a character.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++points;
    }
    return text.substr(0, i);
}

}  // namespace shell
