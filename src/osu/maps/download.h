// Beatmap sets fetched from the public mirrors as .osz archives and handed to osu!, and the
// choice play_map makes between opening a map's link and fetching its set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace osu {

namespace fs = std::filesystem;

// A curl run: exit code, or the system's text when curl could not start.
struct CurlRun {
    bool started = false;
    int exit_code = -1;
    std::string error;
};
using CurlRunner = std::function<CurlRun(const std::vector<std::string>& args)>;

struct SetDownload {
    std::vector<std::string> mirrors;  // base addresses, in order, each with its request path
    fs::path cache_dir;                // .../mireloquin-maps
    CurlRunner curl;
    // Hands a link or file to osu!; none on success, else the text.
    std::function<std::optional<std::string>(const std::string& target)> shell_open;
};

// The three mirrors' request prefixes: "<first>/d/", "<second>/d/", "<third>/api/d/".
std::vector<std::string> mirror_set_prefixes(const std::string& first, const std::string& second,
                                             const std::string& third);

// True for a ZIP archive as osu! imports a set: "PK\3\4" first, a central directory that reads
// within the file, and at least one .osu entry.
bool osz_archive_ok(const fs::path& file);

// N.osz from the cache or the first mirror that gives a real archive, then handed to osu!;
// the archive's path, or the failure text. Two downloads of one set never share N.osz.part.
struct DownloadFailure {
    std::string text;
};
std::variant<std::string, DownloadFailure> download_map_set(const SetDownload& d,
                                                            std::uint64_t set_id);

// "osu://b/<id>"
std::string map_link(std::uint64_t beatmap_id);

struct PlayMapInputs {
    // Whether osu!'s window is on screen, and whether that client is osu!stable.
    std::function<std::pair<bool, bool>()> osu_window;
    // The set folder of beatmap B in osu!stable's Songs folder, when it is there.
    std::function<bool(std::uint64_t set_id, std::uint64_t beatmap_id)> stable_has_map;
    std::function<std::optional<std::string>(const std::string& target)> shell_open;
    std::function<std::variant<std::string, DownloadFailure>(std::uint64_t set_id)> download;
};

// "opened" or "downloaded", or the failure text.
std::variant<std::string, DownloadFailure> play_map(const PlayMapInputs& in,
                                                    std::uint64_t beatmap_id,
                                                    std::uint64_t set_id);

}  // namespace osu
