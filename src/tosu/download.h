// Installing tosu: its latest release from the release feed (curl), the archive checked against
// the digest the feed publishes before anything in it is unpacked (bsdtar, with limits, no entry
// outside the folder), tosu's executable found in a sorted walk, its first tosu.env, and the
// place recorded in tosu.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace tosu {

struct InstallSettings {
    std::string feed;           // the address answering with the latest release
    std::string asset_word;     // the asset's name holds it (ASCII case ignored)
    std::string asset_suffix;   // and ends in it
    std::string no_build_text;  // when no asset matches
    std::string curl = "/usr/bin/curl";
    std::string bsdtar = "/usr/bin/bsdtar";
    std::uint64_t max_download_bytes = 512ull << 20;
    std::uint64_t max_unpacked_bytes = 1ull << 30;
    std::size_t max_entries = 20000;
};
// The build's feed, linux + .zip.
InstallSettings machine_install_settings();

// Windows' rule for a full path (a drive or share prefix and a root); kept beside the POSIX
// rule this system uses.
bool windows_absolute(std::string_view text);

inline constexpr std::string_view NOT_FULL_PATH_TEXT = "Pick a full folder path, e.g. C:\\tosu";
inline constexpr std::string_view DOWNLOAD_FAILED = "Could not download tosu: ";
inline constexpr std::string_view CHECKSUM_TEXT =
    "Could not download tosu: the download does not match its published checksum";

// The install folder for the page's text: absent or blank gives the default; a full path is
// taken as it stands when its last part is "tosu", else with "tosu" below it. Created.
framework::Result<std::filesystem::path> install_folder(
    const std::optional<std::string>& dir,
    const framework::Result<std::filesystem::path>& default_dir);

// The whole install into the folder; the path of tosu's executable.
framework::Result<std::filesystem::path> install_tosu(
    const std::filesystem::path& folder, const InstallSettings& settings,
    std::string_view page_host, const std::optional<std::filesystem::path>& tosu_json);

// Lower-case hexadecimal SHA-256 of a file; nothing when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& file);

}  // namespace tosu
