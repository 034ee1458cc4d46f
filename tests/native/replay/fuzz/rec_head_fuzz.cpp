// libFuzzer target: the head check of a recording file. Whatever it accepts ends in the card
// line's line feed after the magic line, and its card parses as a JSON object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "replay/osrec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto len = replay::rec_header_len(bytes);
    if (!len) return 0;
    if (*len > size || bytes[*len - 1] != '\n' || bytes.substr(0, 20) != replay::OSREC_MAGIC)
        std::abort();
    const std::string_view card = bytes.substr(20, *len - 21);
    if (card.find('\n') != std::string_view::npos) std::abort();
    const auto value = nlohmann::json::parse(card.begin(), card.end(), nullptr, false);
    if (!value.is_object()) std::abort();
    return 0;
}
