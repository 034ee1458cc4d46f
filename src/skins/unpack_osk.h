// Unpacking an .osk from another player into a new folder with limits. bsdtar turns the archive
// into a pax stream on its standard output and this reader writes the entries itself: regular
// files and folders only, no absolute name and no ".." part, at most 10,000 entries, 64 MiB a
// file and 512 MiB in all. Past any of these the child is stopped and the folder removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "framework/result.h"

namespace skins {

namespace fs = std::filesystem;

struct UnpackLimits {
    std::size_t entries = 10'000;
    std::uint64_t file_bytes = 64ull * 1024 * 1024;
    std::uint64_t total_bytes = 512ull * 1024 * 1024;
};

struct UnpackSettings {
    std::string bsdtar = "/usr/bin/bsdtar";
    UnpackLimits limits;
};

// Unpacks into a hidden folder beside `folder` and renames it to `folder` once whole, so no half
// skin is ever listed; `folder` must not exist yet or be an empty folder (its parents are
// created). On any failure the hidden folder goes with what was written, and `folder` is left as
// it was. A hidden folder that an earlier unpack left is removed first. An archive holding one top
// folder has that folder's content moved up into `folder`.
framework::Status extract_osk(const fs::path& archive, const fs::path& folder,
                              const UnpackSettings& settings = {});

}  // namespace skins
