// libFuzzer target: the reads over osu!stable's settings text and osu!lazer's game.ini.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "osu/install/settings_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)osu::cfg_get(text, "Width");
    (void)osu::stable_window_cfg(text);
    (void)osu::stable_cfg_fullscreen(text);
    (void)osu::stable_songs_dir(text, "C:\\osu!", osu::PathStyle::windows);
    (void)osu::stable_songs_dir(text, "/home/p/osu!", osu::PathStyle::posix);
    (void)osu::stable_cfg_key_code(text, "keyOsuLeft");
    if (auto id = osu::lazer_skin_id(text); id && id->size() != 36) std::abort();
    return 0;
}
