/*
 * Looks up embedded files by key, unpacks their brotli data and names their content types. A read
 * goes from get through find, a binary search that relies on the table's sorted order, to
 * brotli_decompress, which accepts only a complete stream with nothing after it. brotli_stored
 * goes the other way and wraps plain bytes in a stream that brotli_decompress can read back. No
 * state is kept between calls, and the table only views memory owned elsewhere.
 */
#include "framework/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace framework {

std::optional<std::span<const std::uint8_t>> AssetTable::find(std::string_view key) const {
    // lower_bound gives the first entry whose key is not less than the wanted one, so an absent
    // key lands on its successor or on the end; the next test tells both from a real match.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    if (it == entries_.end() || it->key != key) return std::nullopt;
    return it->compressed;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    auto data = find(key);
    if (!data) return std::nullopt;
    return brotli_decompress(*data);
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data, std::size_t max_size) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::size_t avail_in = data.size();
    const std::uint8_t* next_in = data.data();
    std::array<std::uint8_t, 65536> chunk;
    // Starting as "needs more output" gets the loop to run once. It then goes on only while the
    // decoder has filled the chunk and holds more; truncated or empty input ends it with "needs
    // more input", which the final test refuses.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    bool too_big = false;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t avail_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        std::size_t produced = chunk.size() - avail_out;
        // Checked before the append, so out never grows past max_size; output of exactly max_size
        // bytes still passes.
        if (out.size() + produced > max_size) {
            too_big = true;
            break;
        }
        out.insert(out.end(), chunk.data(), chunk.data() + produced);
    }
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after the stream's end mean the entry is not what the table wrote.
    if (too_big || result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    return out;
}

std::vector<std::uint8_t> brotli_stored(std::span<const std::uint8_t> data) {
    // Bits go in from the lowest bit of each byte up.
    std::vector<std::uint8_t> out;
    // Each block costs at most three header bytes and the end mark one. For 70000 bytes there are
    // two blocks, so 70000 + 2 * 3 + 1 = 70007 bytes are written and 70011 reserved.
    out.reserve(data.size() + data.size() / 65536 * 3 + 8);
    // Eight means the last byte is full, so the first put starts a new one.
    unsigned used = 8;  // bits taken in out.back()
    auto put = [&](std::uint32_t value, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i) {
            if (used == 8) {
                out.push_back(0);
                used = 0;
            }
            out.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << used);
            ++used;
        }
    };
    // Window of 2^22 bytes: a set bit, then 22 - 17 in three bits.
    put(1, 1);
    put(22 - 17, 3);
    constexpr std::size_t block = 65536;  // the most four nibbles of length hold
    // Empty data skips the loop: the four window bits and the two end bits then make the single
    // byte 0x3B.
    for (std::size_t at = 0; at < data.size(); at += block) {
        const std::size_t n = std::min(block, data.size() - at);
        put(0, 1);                                     // not the last block
        put(0, 2);                                     // four nibbles of length
        put(static_cast<std::uint32_t>(n - 1), 16);    // the length less one
        put(1, 1);                                     // stored as it is
        // The unused high bits of the header's last byte stay zero, as the format demands of
        // padding. The value also still holds after the copy, so the next put opens a new byte and
        // leaves the data alone.
        used = 8;                                      // the bytes start on a byte boundary
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    put(1, 1);  // the last block,
    put(1, 1);  // and empty
    return out;
}

std::string_view mime_type_for(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
        {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".osk", "application/zip"},
        {".zip", "application/zip"},
    };
    // The directory part is cut off first, so a dot in a folder name is not taken for an
    // extension: "/v1.2/readme" has none and gets the fallback type.
    auto slash = key.rfind('/');
    std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string ext;
        // Only ASCII letters are lowered, whatever the locale, so ".PNG" matches ".png".
        for (char c : name.substr(dot)) ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        for (const auto& [e, type] : types)
            if (e == ext) return type;
    }
    return "application/octet-stream";
}

}  // namespace framework
