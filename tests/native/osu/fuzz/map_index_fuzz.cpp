// libFuzzer target: loading stable-maps.json, written to a private file per input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "osu/localmap/stable_index.h"

// Overwrites one file with each input and loads it as the index, ignoring the result, so only a
// crash or a sanitizer report counts. The process id in the name keeps parallel fuzzers apart, and
// the temporary stream closes before the load.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path index =
        std::filesystem::temp_directory_path() /
        ("mireloquin-fuzz-index-" + std::to_string(::getpid()) + ".json");
    std::ofstream(index, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    (void)osu::stable_map_index_load(index);
    return 0;
}
