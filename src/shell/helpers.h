// Small functions several subsystems share: quoting for a single-quoted PowerShell string, the
// wall clock in milliseconds, the reply JSON the pages read, hexadecimal text, the replay-folder
// filter and the filter of the overlay widgets that are on.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

// The eleven overlay widgets in the order the tray menu and the visibility loop walk them.
struct OverlayWidget {
    std::string_view label;
    std::string_view text;
};
inline constexpr std::array<OverlayWidget, 11> OVERLAY_WIDGETS{{
    {"live", "Live stats"},
    {"board", "Song select leaderboard"},
    {"boardplay", "In-game leaderboard"},
    {"run", "Run timer"},
    {"session", "Session stats"},
    {"playlist", "Playlist progress"},
    {"keys", "Keys & UR"},
    {"chat", "Room chat"},
    {"stream", "Stream chat"},
    {"party", "Party"},
    {"notice", "Pop-up notifications"},
}};

// Doubles every character PowerShell reads as a single quote (U+0027, U+2018..U+201B).
std::string ps_quote(std::string_view text);

// Milliseconds since 1970, floored; 0 for a time before 1970.
std::uint64_t ms_since_1970(std::chrono::system_clock::time_point when);
std::uint64_t now_ms();

// The entry's last-write time and full path when it was written strictly after since_ms.
std::optional<std::pair<std::uint64_t, std::string>> entry_if_newer(
    const std::filesystem::directory_entry& entry, std::uint64_t since_ms);

// {"status":N,"body":"..."}: compact, status first; the body is made valid UTF-8 first.
std::string http_reply_json(std::uint16_t status, std::string_view body);

// Appends two lower-case hexadecimal digits per byte.
void hex_string(std::span<const std::uint8_t> bytes, std::string& out);

// The widget labels, in table order, whose entry is present and true.
std::vector<std::string_view> flagged_labels(const std::map<std::string, bool, std::less<>>& on);

// The first max_points code points of a valid UTF-8 text.
std::string_view first_code_points(std::string_view text, std::size_t max_points);

}  // namespace shell
