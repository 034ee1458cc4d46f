/*
 * Reads a folder's files into memory and turns each into a compressed entry with a key that does
 * not depend on where the folder lies. A file's bytes go from read_file through ascii_script, for
 * scripts only, to brotli_compress; the size is noted just before compression. Files share no
 * state, and the first failure throws, so a caller gets the complete list or none.
 */
#include "asset_pack.h"

#include <brotli/encode.h>

#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tools {
namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Characters whose escape would mean something else outside a string: a space or a line end
// between tokens (the byte order mark is a space in a script) is no longer one once escaped.
bool keeps_its_meaning_only_as_itself(char32_t cp) { return platform::unicode_space(cp) || cp == 0xFEFF; }

// Takes one UTF-16 unit, at most 0xFFFF: a larger value would print five digits, and a script
// would read the fifth as a separate character.
void append_escape(std::string& out, char32_t unit) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(unit));
    out += buf;
}

}  // namespace

std::string ascii_script(const std::string& utf8, const std::string& what) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t backslashes = 0;  // how many backslashes end the text so far
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            backslashes = lead == '\\' ? backslashes + 1 : 0;
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = platform::utf8_decode(std::string_view(utf8).substr(i), cp);
        if (length == 0) throw std::runtime_error(what + ": byte " + std::to_string(i) + ": not UTF-8");
        if (backslashes % 2 == 1 || keeps_its_meaning_only_as_itself(cp)) {
            out.append(utf8, i, length);
        } else if (cp < 0x10000) {
            append_escape(out, cp);
        } else {
            // For U+1F600 the offset is 0xF600: its upper bits give 0x3D and so d83d, its lower
            // ten bits 0x200 and so de00.
            append_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
            append_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        backslashes = 0;
        i += length;
    }
    return out;
}

std::string brotli_compress(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) size = data.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    // The encoder took `size` as the room available and put the real length in it, so the unused
    // tail is cut off here.
    out.resize(size);
    return out;
}

std::vector<PackedFile> pack_folder(const std::filesystem::path& folder) {
    const auto root = std::filesystem::canonical(folder);
    std::vector<PackedFile> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        PackedFile f;
        f.key = "/" + std::filesystem::relative(it->path(), root).generic_string();
        f.source = it->path();
        std::string data = read_file(it->path());
        if (it->path().extension() == ".js") data = ascii_script(data, it->path().string());
        f.size = data.size();
        f.compressed = brotli_compress(data);
        files.push_back(std::move(f));
    }
    // Directory iteration has no fixed order; sorting makes the result the same from run to run.
    std::sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) { return a.key < b.key; });
    return files;
}

}  // namespace tools
