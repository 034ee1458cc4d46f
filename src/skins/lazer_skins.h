// osu!lazer's skins as its database holds them, read from client.realm and shared read-only by
// the skin list, packing and the current skin. The last good read is kept while the file keeps
// its path, modification time and size; a failed read (osu!lazer may be rewriting the file) is
// tried once more after 300 ms and is never kept.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"
#include "shell/neighbours.h"

namespace skins {

namespace fs = std::filesystem;

using LazerSkinRow = shell::LazerSkinRow;
using LazerSkins = std::shared_ptr<const std::vector<LazerSkinRow>>;

inline constexpr std::string_view LAZER_NOT_HERE = "osu!lazer is not on this PC.";

// How a read reaches the file, waits and reads the rows out of the file's bytes; tests count the
// reads and make the first one fail.
struct LazerSkinIo {
    // The whole file, or the failure text ("{message} (os error N)").
    std::function<framework::Result<std::string>(const fs::path&)> read;
    std::function<void(std::chrono::milliseconds)> sleep;
    // The osu! area's database reader (the shell's lazer_skins slot) unless a test sets one.
    std::function<shell::LazerSkinRows(std::string_view bytes)> rows;
};
LazerSkinIo real_lazer_skin_io();

// The skin in use from osu!lazer's game.ini: the first "Skin" value, lower-cased, when 36 bytes
// long.
std::optional<std::string> lazer_skin_id(std::string_view game_ini);

// The one cache entry: which file was read, as it was before the read, and what it held.
class LazerSkinCache {
  public:
    framework::Result<LazerSkins> read(const fs::path& data_dir, const LazerSkinIo& io);

  private:
    std::mutex mutex_;
    bool filled_ = false;
    fs::path path_;
    std::timespec mtime_{};
    std::uintmax_t size_ = 0;
    LazerSkins rows_;
};

// The process's cache (LAZER_SKINS_CACHE), read through the real file system.
framework::Result<LazerSkins> read_lazer_skins(const fs::path& data_dir);

// One uncached read of client.realm.
framework::Result<std::vector<LazerSkinRow>> lazer_skin_list(const fs::path& realm,
                                                             const LazerSkinIo& io);

}  // namespace skins
