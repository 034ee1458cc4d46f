// What the pages may ask of the desktop: open a web link, open an osu! link or file in osu!, copy
// a code, pick a folder, log a line. The rules of what is accepted live here; the desktop work is
// behind DesktopServices.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"
#include "shell/host.h"

namespace shell {

inline constexpr std::string_view ONLY_HTTP_TEXT = "only http(s) urls";
inline constexpr std::string_view COPY_REFUSED_TEXT =
    "can only copy room codes and stream addresses";
inline constexpr std::size_t COPY_MAX_BYTES = 300;
inline constexpr std::size_t DEBUG_LINE_MAX_POINTS = 300;

// "https://" or "http://", byte for byte.
bool accepted_link(std::string_view url);
// 1 to 300 bytes of [A-Za-z0-9] and "-_:/.?=&".
bool copyable_text(std::string_view text);
// "page: " and the first 300 code points of the line.
std::string debug_line(std::string_view line);

framework::Status open_url(Host& host, const std::string& url);
// Opens an osu:// link or a file: with the osu! executable when one is known (the target its only
// argument), else with the desktop's handler (files as file:// URIs).
framework::Status shell_open(Host& host, const std::string& target,
                             const std::function<std::optional<std::string>()>& current_osu_exe);
// The same with the osu! executable the osu! subsystem knows (none until it is part of the
// program).
framework::Status shell_open(Host& host, const std::string& target);
framework::Status copy_text(Host& host, const std::string& text);

// "[<seconds of the UTC day>.<mmm>] text\n"
std::string cursor_log_line(std::chrono::system_clock::time_point when, std::string_view text);
inline constexpr std::string_view CURSOR_LOG_NAME = "cursor-debug.log";
// Past this size the log is renamed to cursor-debug.log.1 before the next line, so a program left
// running for weeks keeps at most twice this much.
inline constexpr std::uint64_t CURSOR_LOG_LIMIT = 8u << 20;
// Appends one line to cursor-debug.log in the application data folder (created when missing),
// with one write, so the lines of the sampler and of the pages never mix; lost silently when the
// folder or file cannot be used.
void cursor_log(const std::optional<std::filesystem::path>& data_dir, std::string_view text,
                std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// file:// URI of an absolute path, bytes outside the unreserved set percent-encoded.
std::string file_uri(const std::filesystem::path& path);

}  // namespace shell
