// Packing a folder into asset entries: every regular file below it, keyed "/" + its relative
// path with forward slashes, brotli-compressed, sorted by key.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct PackedFile {
    std::string key;
    std::filesystem::path source;
    std::string compressed;
    std::size_t size = 0;  // of the file itself
};

std::vector<PackedFile> pack_folder(const std::filesystem::path& root);
std::string brotli_compress(const std::string& data);

}  // namespace tools
