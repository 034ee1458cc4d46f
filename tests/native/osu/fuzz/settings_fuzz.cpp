// libFuzzer target: the reads over osu!stable's settings text (the play keys are the cursor
// area's).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cursor/key_code.h"
#include "osu/installations/settings_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)osu::cfg_get(text, "Width");
    (void)osu::stable_window_cfg(text);
    (void)osu::stable_cfg_fullscreen(text);
    (void)osu::stable_songs_dir(text, "C:\\osu!", osu::PathStyle::windows);
    (void)osu::stable_songs_dir(text, "/home/p/osu!", osu::PathStyle::posix);
    (void)cursor::stable_cfg_key_code(text, "keyOsuLeft");
    return 0;
}
