// libFuzzer target: every osu!lazer table reader over one damaged client.realm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "osu/realm/lazer_tables.h"

// Hands the same bytes to four table readers and aborts when one fails with a text other than
// kRealmFailure. The generic lambda takes each reader's own result type, and the fixed MD5 gives
// the two lookups a value to search for.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string failure(osu::realm::kRealmFailure);
    auto check = [&](const auto& result) {
        if (!result && result.error() != failure) std::abort();
    };
    check(osu::realm::realm_beatmaps(bytes, {"27d9765612170a9517f0a5e8b4613f06"}));
    check(osu::realm::realm_collections(bytes));
    check(osu::realm::realm_skins(bytes));
    check(osu::realm::realm_beatmap_sets(bytes, "27d9765612170a9517f0a5e8b4613f06"));
    return 0;
}
