// Draws the two pictures the layout editor shows behind the overlays when osu! is not on screen:
// a song selection (ui/backdrop-menu.jpg) and a map being played (ui/backdrop-play.jpg), both
// baseline JPEG, 2000 x 1125, three colour components. The scenes are drawn from shapes here so
// that the pictures are our own. The hub's Overlays tab shows the same two scenes a quarter of
// the size: for it, copies scaled down to 1024 x 576 (ui/backdrop-menu-small.jpg,
// ui/backdrop-play-small.jpg), a quarter of the pixels to decode.
//
//   g++ -std=c++20 -O2 tools/make_backdrops.cpp -ljpeg -o /tmp/make_backdrops && /tmp/make_backdrops ui
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int W = 2000;
constexpr int H = 1125;

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb hex(std::uint32_t v) {
    return {static_cast<float>((v >> 16) & 0xFF), static_cast<float>((v >> 8) & 0xFF), static_cast<float>(v & 0xFF)};
}

struct Canvas {
    std::vector<Rgb> px = std::vector<Rgb>(static_cast<size_t>(W) * H, Rgb{0, 0, 0});

    Rgb& at(int x, int y) { return px[static_cast<size_t>(y) * W + x]; }

    // Paints every pixel by a signed distance (negative inside), with one pixel of soft edge.
    template <class Dist>
    void shape(int x0, int y0, int x1, int y1, Rgb c, float alpha, Dist dist) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, W);
        y1 = std::min(y1, H);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const float d = dist(x + 0.5f, y + 0.5f);
                const float cover = std::clamp(0.5f - d, 0.0f, 1.0f) * alpha;
                if (cover > 0) at(x, y) = mix(at(x, y), c, cover);
            }
        }
    }
    void round_rect(float x, float y, float w, float h, float r, Rgb c, float alpha = 1) {
        shape(static_cast<int>(x) - 1, static_cast<int>(y) - 1, static_cast<int>(x + w) + 2, static_cast<int>(y + h) + 2, c, alpha,
              [=](float px, float py) {
                  const float qx = std::fabs(px - (x + w / 2)) - (w / 2 - r);
                  const float qy = std::fabs(py - (y + h / 2)) - (h / 2 - r);
                  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
                  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
              });
    }
    void disc(float cx, float cy, float r, Rgb c, float alpha = 1) {
        shape(static_cast<int>(cx - r) - 1, static_cast<int>(cy - r) - 1, static_cast<int>(cx + r) + 2, static_cast<int>(cy + r) + 2, c,
              alpha, [=](float px, float py) { return std::hypot(px - cx, py - cy) - r; });
    }
    void ring(float cx, float cy, float r, float width, Rgb c, float alpha = 1) {
        shape(static_cast<int>(cx - r - width) - 1, static_cast<int>(cy - r - width) - 1, static_cast<int>(cx + r + width) + 2,
              static_cast<int>(cy + r + width) + 2, c, alpha,
              [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - r) - width / 2; });
    }
    // A thick line from a to b with round ends.
    void stroke(float ax, float ay, float bx, float by, float width, Rgb c, float alpha = 1) {
        const float pad = width + 2;
        shape(static_cast<int>(std::min(ax, bx) - pad), static_cast<int>(std::min(ay, by) - pad), static_cast<int>(std::max(ax, bx) + pad),
              static_cast<int>(std::max(ay, by) + pad), c, alpha, [=](float px, float py) {
                  const float vx = bx - ax, vy = by - ay;
                  const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
                  return std::hypot(px - (ax + vx * t), py - (ay + vy * t)) - width / 2;
              });
    }
    // A soft background: a vertical gradient with a few large blurred glows.
    void backdrop(Rgb top, Rgb bottom, const std::vector<std::tuple<float, float, float, Rgb>>& glows) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                Rgb c = mix(top, bottom, static_cast<float>(y) / H);
                for (const auto& [gx, gy, gr, gc] : glows) {
                    const float d = std::hypot(x - gx, y - gy) / gr;
                    c = mix(c, gc, std::exp(-d * d) * 0.55f);
                }
                at(x, y) = c;
            }
        }
    }
    bool write(const std::string& path) const { return write_jpeg(path, px, W, H); }
    // The picture scaled down to w x h, each pixel the mean of the area of the source it covers.
    bool write_scaled(const std::string& path, int w, int h) const {
        std::vector<Rgb> out(static_cast<size_t>(w) * h, Rgb{0, 0, 0});
        const float sx = static_cast<float>(W) / w, sy = static_cast<float>(H) / h;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float x0 = x * sx, x1 = x0 + sx, y0 = y * sy, y1 = y0 + sy;
                Rgb sum{0, 0, 0};
                float area = 0;
                for (int v = static_cast<int>(y0); v < std::min(static_cast<int>(std::ceil(y1)), H); ++v) {
                    const float wy = std::min(y1, v + 1.0f) - std::max(y0, static_cast<float>(v));
                    for (int u = static_cast<int>(x0); u < std::min(static_cast<int>(std::ceil(x1)), W); ++u) {
                        const float wgt = wy * (std::min(x1, u + 1.0f) - std::max(x0, static_cast<float>(u)));
                        const Rgb& c = px[static_cast<size_t>(v) * W + u];
                        sum = {sum.r + c.r * wgt, sum.g + c.g * wgt, sum.b + c.b * wgt};
                        area += wgt;
                    }
                }
                out[static_cast<size_t>(y) * w + x] = {sum.r / area, sum.g / area, sum.b / area};
            }
        }
        return write_jpeg(path, out, w, h);
    }
    static bool write_jpeg(const std::string& path, const std::vector<Rgb>& pixels, int width, int height) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr jerr{};
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, f);
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 88, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
        while (cinfo.next_scanline < cinfo.image_height) {
            const int y = static_cast<int>(cinfo.next_scanline);
            for (int x = 0; x < width; ++x) {
                const Rgb& c = pixels[static_cast<size_t>(y) * width + x];
                row[x * 3] = static_cast<JSAMPLE>(std::clamp(std::lround(c.r), 0L, 255L));
                row[x * 3 + 1] = static_cast<JSAMPLE>(std::clamp(std::lround(c.g), 0L, 255L));
                row[x * 3 + 2] = static_cast<JSAMPLE>(std::clamp(std::lround(c.b), 0L, 255L));
            }
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        return std::fclose(f) == 0;
    }
};

// Song selection: a map's picture behind, its details card at the top left, the list of maps on
// the right with the chosen one standing out, the bottom bar with its mode buttons.
void song_select(Canvas& c) {
    c.backdrop(hex(0x2a3550), hex(0x120d1c), {{500, 380, 620, hex(0x6a4c8c)}, {1500, 800, 700, hex(0x1f5a6e)}, {900, 120, 400, hex(0xc07a5a)}});
    c.round_rect(0, 0, W, 150, 0, hex(0x000000), 0.45f);
    c.round_rect(40, 30, 760, 96, 16, hex(0x000000), 0.35f);
    for (int i = 0; i < 3; ++i) c.round_rect(64, 48 + i * 24, 560 - i * 160, 12, 6, hex(0xf0eaf2), 0.8f - i * 0.2f);
    for (int i = 0; i < 5; ++i) c.round_rect(830 + i * 70, 64, 56, 28, 14, hex(0xff66aa), 0.25f + 0.12f * i);
    const int rows = 11;
    for (int i = 0; i < rows; ++i) {
        const bool chosen = i == 5;
        const float x = chosen ? 1090.0f : 1160.0f + std::fabs(i - 5.0f) * 14;
        const float y = 170.0f + i * 78;
        const Rgb fill = chosen ? hex(0xffffff) : (i % 3 == 0 ? hex(0x3d7cc9) : hex(0xd2557f));
        c.round_rect(x, y, W - x + 40, 68, 14, hex(0x000000), 0.35f);
        c.round_rect(x + 2, y + 2, W - x + 36, 64, 12, fill, chosen ? 0.92f : 0.7f);
        c.round_rect(x + 18, y + 14, 90, 40, 8, hex(0x1b1420), 0.6f);
        const Rgb text = chosen ? hex(0x24161d) : hex(0xffffff);
        c.round_rect(x + 126, y + 16, 420 - (i * 37) % 120, 12, 6, text, 0.85f);
        c.round_rect(x + 126, y + 40, 260 - (i * 53) % 90, 9, 4, text, 0.6f);
        for (int s = 0; s < 6; ++s) c.disc(x + 560 + s * 22, y + 45, 6, chosen ? hex(0xffb000) : hex(0xffffff), 0.3f + (s < 4 ? 0.5f : 0));
    }
    c.round_rect(40, 180, 700, 360, 20, hex(0x000000), 0.3f);
    for (int i = 0; i < 8; ++i) c.round_rect(70, 210 + i * 40, 620 - (i * 71) % 260, 14, 7, hex(0xffffff), 0.55f);
    c.round_rect(0, H - 120, W, 120, 0, hex(0x000000), 0.6f);
    const std::uint32_t modes[] = {0xff66aa, 0x66ccff, 0xffd15c, 0x8be04b};
    for (int i = 0; i < 4; ++i) c.round_rect(240 + i * 170, H - 92, 140, 64, 14, hex(modes[i]), 0.85f);
    c.disc(110, H - 90, 110, hex(0xff66aa));
    c.disc(110, H - 90, 88, hex(0xffffff), 0.95f);
    c.disc(110, H - 90, 80, hex(0xff66aa));
}

// Gameplay: a dimmed map picture, the health bar and score at the top, circles with their
// approach rings, a slider with its ball, the song progress pie.
void gameplay(Canvas& c) {
    c.backdrop(hex(0x1b2638), hex(0x0a0a12), {{1300, 420, 700, hex(0x38506e)}, {400, 900, 600, hex(0x4a2b48)}});
    c.round_rect(24, 22, 820, 26, 13, hex(0x000000), 0.5f);
    c.round_rect(28, 26, 600, 18, 9, hex(0xffffff), 0.9f);
    for (int i = 0; i < 8; ++i) c.round_rect(W - 60 - (i + 1) * 62, 24, 52, 78, 10, hex(0xffffff), 0.85f);
    c.round_rect(W - 300, 118, 240, 34, 10, hex(0xffffff), 0.7f);
    c.disc(W - 360, 135, 22, hex(0xffffff), 0.3f);
    c.shape(W - 382, 113, W - 338, 157, hex(0xffffff), 0.85f, [](float x, float y) {
        const float cx = W - 360.0f, cy = 135.0f;
        const float a = std::atan2(x - cx, -(y - cy));
        const float d = std::hypot(x - cx, y - cy) - 20;
        return a >= 0 && a < 2.2f ? d : 1e9f;
    });
    // The slider's track, drawn as a thick curve, then its border and the ball on it.
    const auto curve = [](float t, float& x, float& y) {
        x = 700 + 560 * t;
        y = 640 - 260 * std::sin(t * 3.14159f);
    };
    for (int pass = 0; pass < 2; ++pass) {
        float px = 0, py = 0;
        curve(0, px, py);
        for (int i = 1; i <= 80; ++i) {
            float x = 0, y = 0;
            curve(i / 80.0f, x, y);
            c.stroke(px, py, x, y, pass == 0 ? 120 : 104, pass == 0 ? hex(0xffffff) : hex(0x2b1a30), 0.95f);
            px = x;
            py = y;
        }
    }
    float bx = 0, by = 0;
    curve(0.42f, bx, by);
    c.disc(bx, by, 52, hex(0xff66aa));
    c.ring(bx, by, 52, 8, hex(0xffffff));
    c.ring(bx, by, 110, 5, hex(0xffffff), 0.6f);
    const struct { float x, y, approach; std::uint32_t colour; } circles[] = {
        {1480, 360, 0, 0x66ccff}, {1580, 560, 1.4f, 0x66ccff}, {1420, 760, 2.0f, 0xffd15c}, {560, 330, 0, 0xff66aa}};
    for (const auto& k : circles) {
        c.disc(k.x, k.y, 60, hex(0x000000), 0.35f);
        c.disc(k.x, k.y, 56, hex(k.colour));
        c.ring(k.x, k.y, 56, 9, hex(0xffffff));
        c.disc(k.x, k.y, 14, hex(0xffffff), 0.9f);
        if (k.approach > 0) c.ring(k.x, k.y, 56 * k.approach, 6, hex(k.colour), 0.8f);
    }
    c.round_rect(30, H - 90, 200, 60, 14, hex(0xffffff), 0.85f);
    c.round_rect(250, H - 80, 120, 40, 12, hex(0xffffff), 0.5f);
    c.round_rect(0, H - 8, W * 0.42f, 8, 0, hex(0xffd15c), 0.9f);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "ui";
    Canvas menu;
    song_select(menu);
    Canvas play;
    gameplay(play);
    if (!menu.write(dir + "/backdrop-menu.jpg") || !play.write(dir + "/backdrop-play.jpg")
        || !menu.write_scaled(dir + "/backdrop-menu-small.jpg", 1024, 576) || !play.write_scaled(dir + "/backdrop-play-small.jpg", 1024, 576)) {
        std::fprintf(stderr, "cannot write the pictures in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
