// Which skin osu! uses now, without osu! running: osu!stable's skin folder as tosu or the user
// settings name it, or osu!lazer's game.ini skin looked up in its database. The reply's id
// changes whenever the skin or its files change, so the page knows when to send it again.
#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"
#include "skins/skin_list.h"

namespace skins {

struct SkinNowReply {
    std::string kind;  // "stable", "lazer" or "default"
    std::string name;
    std::optional<std::string> path;
    std::string id;
    bool operator==(const SkinNowReply&) const = default;
};
nlohmann::ordered_json to_json(const SkinNowReply& reply);

// The value of the first line whose key is exactly "Skin" (trimmed), or none when that value is
// empty or no line has the key.
std::optional<std::string> cfg_skin_value(std::string_view text);
// "osu!." … ".cfg", at least 5 bytes, letter case kept.
bool is_stable_user_cfg(std::string_view file_name);

enum class SkinClient { stable, lazer };

// osu!lazer when only it is here, osu!stable when only it is; else tosu's client, then the
// client used last, then whichever settings file was written later (osu!stable on a tie).
SkinClient choose_skin_client(const fs::path& stable_dir, const fs::path& lazer_dir,
                              const std::optional<std::string>& tosu_client,
                              const std::optional<std::string>& last_client);

// osu!lazer replies kept for up to 299 whole seconds while game.ini names the same skin.
class SkinNowCache {
  public:
    std::optional<SkinNowReply> get(const std::optional<std::string>& skin_id,
                                    std::chrono::steady_clock::time_point now);
    void put(const std::optional<std::string>& skin_id, std::chrono::steady_clock::time_point at,
             const SkinNowReply& reply);

  private:
    std::mutex mutex_;
    bool filled_ = false;
    std::optional<std::string> skin_id_;
    std::chrono::steady_clock::time_point at_;
    SkinNowReply reply_;
};

struct SkinNowSources {
    std::optional<fs::path> stable_exe;
    std::optional<fs::path> lazer_data_dir;
    std::optional<std::string> last_client;
    // The text of osu!stable's user settings in its folder (the osu! area's reader); empty: none.
    std::function<std::optional<std::string>(const fs::path& stable_dir)> stable_user_cfg;
    LazerSkinReader read_lazer;
    SkinNowCache* cache = nullptr;  // none: the process's own
    std::function<std::chrono::steady_clock::time_point()> now;  // empty: the steady clock
};

// The skin in use, none when neither client is on this PC, or the database's failure text.
framework::Result<std::optional<SkinNowReply>> skin_now(const SkinNowSources& sources,
                                                        const std::optional<std::string>& client,
                                                        const std::optional<std::string>& folder);

framework::Result<std::optional<SkinNowReply>> current_skin(
    const std::optional<fs::path>& lazer_dir, const std::optional<fs::path>& stable_dir,
    const std::optional<std::string>& folder, bool use_lazer, const SkinNowSources& sources);

}  // namespace skins
