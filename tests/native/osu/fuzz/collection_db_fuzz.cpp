// libFuzzer target: osu!stable's collection.db reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "osu/installations/collection_db.h"

// Reads arbitrary bytes as a collection.db and aborts when a failure carries any text but the two
// known sentences; a successful read passes whatever it holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto got = osu::read_collection_db(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!got && got.error() != osu::kCollectionDbEndsTooSoon &&
        got.error() != osu::kCollectionDbMalformed) {
        std::abort();
    }
    return 0;
}
