// Draws the application icon (a ring around a dot over a rounded disc, in the program's colours)
// and writes icons/32x32.png, icons/128x128.png and icons/icon.ico (PNG images inside an ICO).
//
//   g++ -std=c++20 tools/make_icons.cpp -lz -o /tmp/make_icons && /tmp/make_icons icons
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first, the order PNG uses for its integers; ICO wants the reverse, hence
// the le helpers. The value 32 becomes 00 00 00 20 here and 20 00 00 00 from le32.
void be32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void le16(Bytes& b, std::uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
void le32(Bytes& b, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
    // The length counts the data alone, while the CRC covers type and data together, so those two
    // are joined in body first.
    be32(png, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    be32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Coverage of a pixel by a shape, by 4x4 supersampling.
template <class F>
double cover(int x, int y, F inside) {
    int hits = 0;
    // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel on both axes, symmetric about its centre,
    // so the result is a multiple of 1/16.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) hits += inside(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0);
    return hits / 16.0;
}

Bytes draw(int size) {
    Bytes rgba(static_cast<std::size_t>(size) * size * 4, 0);
    // A radius of 0.47 leaves a thin transparent margin: at size 32, c is 16 and r is 15.04, so
    // the disc stops 0.96 pixels short of the edge.
    double c = size / 2.0, r = size * 0.47;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            auto dist = [&](double px, double py) { return std::hypot(px - c, py - c); };
            double disc = cover(x, y, [&](double px, double py) { return dist(px, py) <= r; });
            double ring = cover(x, y, [&](double px, double py) {
                double d = dist(px, py);
                return d <= r * 0.72 && d >= r * 0.56;
            });
            double dot = cover(x, y, [&](double px, double py) { return dist(px, py) <= r * 0.26; });
            // Disc: a vertical blend from rose to violet; ring and dot in white.
            double t = static_cast<double>(y) / size;
            double R = 255 * (1 - t) + 140 * t, G = 86 * (1 - t) + 82 * t, B = 164 * (1 - t) + 255 * t;
            // The dot ends at 0.26 r and the ring starts at 0.56 r, so no sample counts for both.
            double white = std::min(1.0, ring + dot);
            R = R * (1 - white) + 255 * white;
            G = G * (1 - white) + 255 * white;
            B = B * (1 - white) + 255 * white;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = static_cast<std::uint8_t>(R);
            p[1] = static_cast<std::uint8_t>(G);
            p[2] = static_cast<std::uint8_t>(B);
            // Alpha comes from the disc alone and the colours are not multiplied by it, since PNG
            // stores straight alpha. An edge pixel with 8 of 16 samples inside gets 128.
            p[3] = static_cast<std::uint8_t>(std::lround(255 * disc));
        }
    return rgba;
}

Bytes png(int size) {
    Bytes rgba = draw(size);
    Bytes raw;
    for (int y = 0; y < size; ++y) {
        // Each PNG row starts with a filter type byte; 0 means the pixels are stored unfiltered.
        // At size 32 a row takes 129 bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + static_cast<long>(y) * size * 4, rgba.begin() + static_cast<long>(y + 1) * size * 4);
    }
    // len goes in as the buffer's capacity and comes back as the compressed size, so the resize
    // must follow compress2.
    uLongf len = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(len);
    compress2(z.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 9);
    z.resize(len);
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    be32(ihdr, static_cast<std::uint32_t>(size));
    be32(ihdr, static_cast<std::uint32_t>(size));
    // 8 bits per channel, colour type 6 (RGBA), then default compression and filtering, no
    // interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

Bytes ico(const std::vector<std::pair<int, Bytes>>& images) {
    Bytes out;
    le16(out, 0);
    le16(out, 1);
    le16(out, static_cast<std::uint16_t>(images.size()));
    // Image data begins after the 6-byte header and one 16-byte entry per image: 70 for four
    // images.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (auto& [size, data] : images) {
        // Width and height have one byte each, and ICO reads 0 as 256.
        out.push_back(size >= 256 ? 0 : static_cast<std::uint8_t>(size));
        out.push_back(size >= 256 ? 0 : static_cast<std::uint8_t>(size));
        out.push_back(0);
        out.push_back(0);
        le16(out, 1);
        le16(out, 32);
        le32(out, static_cast<std::uint32_t>(data.size()));
        le32(out, offset);
        offset += static_cast<std::uint32_t>(data.size());
    }
    // Must run in the same order as the entries above, whose offsets were summed that way.
    for (auto& [size, data] : images) out.insert(out.end(), data.begin(), data.end());
    return out;
}

void save(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "icons";
    save(dir + "/32x32.png", png(32));
    save(dir + "/128x128.png", png(128));
    // Each size is drawn afresh rather than scaled down.
    save(dir + "/icon.ico", ico({{16, png(16)}, {32, png(32)}, {48, png(48)}, {256, png(256)}}));
    return 0;
}
