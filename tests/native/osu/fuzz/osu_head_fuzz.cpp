// libFuzzer target: the .osu head field readers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "osu/localmap/osu_head.h"

// Runs four field readers over the same text and aborts on a negative BeatmapID, an audio name
// with a slash or a background with two dots in a row; the title is read only to provoke crashes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (osu::osu_number_field(text, "BeatmapID") < 0) std::abort();
    (void)osu::osu_head_field(text, "Title");
    if (auto a = osu::osu_audio_filename(text); a && a->find('/') != std::string::npos) std::abort();
    if (auto b = osu::osu_events_background(text); b && b->find("..") != std::string::npos) {
        std::abort();
    }
    return 0;
}
