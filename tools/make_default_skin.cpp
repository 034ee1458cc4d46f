// Draws the program's own default osu! skin and packs it as ui/skins/default.osk: skin.ini, every
// picture the replay picture uses at 1x and @2x, the 13 hit sounds as OGG Vorbis and the three
// osu!lazer layout files. Everything is made here (cairo for the pictures, a synthesised tone per
// sound), every entry deflated at the archive's top level with fixed times, so the same tree gives
// the same bytes. The file is rewritten only when its bytes change, so the asset table is packed
// again only then.
//   make_default_skin <output.osk>
#include <cairo.h>
#include <vorbis/vorbisenc.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
constexpr double PI = 3.14159265358979323846;

// ---- the archive -----------------------------------------------------------------------------------

struct Entry {
  std::string name;
  Bytes data;
};

// Low byte first, as the zip format wants: 0x0102 is stored as 02 01. Bits above the sixteenth are
// dropped without a word, so callers must pass values that fit.
void put16(Bytes& b, unsigned v) { b.push_back(v & 0xff); b.push_back((v >> 8) & 0xff); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xffff); put16(b, v >> 16); }

// Compresses the whole input in one call. The negative window size leaves out the zlib header and
// checksum, because a zip entry holds the bare deflate stream and keeps its own CRC.
Bytes deflateRaw(const Bytes& in) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  // A single call with Z_FINISH ends the stream only if all the output fits, so the buffer starts
  // at zlib's upper bound and is cut to the real length afterwards.
  Bytes out(deflateBound(&z, in.size()) + 16);
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Any result but the end of the stream means the output is incomplete, and an entry made from it
  // could not be unpacked.
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Builds the archive in two buffers that grow side by side: `out` takes each entry's local header
// and data, `dir` its record for the central directory. The directory is appended after the last
// entry, followed by the end record that says where to find it. Sizes and offsets have 32 bits and
// the entry count 16, so the archive must stay below those limits.
Bytes zip(const std::vector<Entry>& entries) {
  Bytes out, dir;
  // The date packs the years since 1980 from bit 9, the month from bit 5 and the day below: 46, 1
  // and 1.
  const unsigned time = 0, date = (46u << 9) | (1u << 5) | 1u;  // 2026-01-01 00:00, fixed
  for (const Entry& e : entries) {
    const Bytes packed = deflateRaw(e.data);
    // The checksum is taken over the bytes before compression, which is what an unpacker compares
    // its result with.
    const uint32_t crc = crc32(0, e.data.data(), static_cast<uInt>(e.data.size()));
    // The directory must point at the first byte of the local header, so the position is noted
    // before anything of this entry is written.
    const uint32_t at = static_cast<uint32_t>(out.size());
    // Local header: signature, version needed, flags, method 8 for deflate, time and date. Flags
    // of 0 promise that the checksum and both sizes follow in this header, which is why the data
    // is compressed before the header is written.
    put32(out, 0x04034b50); put16(out, 20); put16(out, 0); put16(out, 8); put16(out, time); put16(out, date);
    put32(out, crc); put32(out, packed.size()); put32(out, e.data.size());
    // The second length is that of the extra field; with 0 the name is followed directly by the
    // packed data.
    put16(out, e.name.size()); put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), packed.begin(), packed.end());
    // The directory record repeats the local header's values after a further version field. Both
    // copies must agree, so a change to one of these lines belongs in the other too.
    put32(dir, 0x02014b50); put16(dir, 20); put16(dir, 20); put16(dir, 0); put16(dir, 8); put16(dir, time); put16(dir, date);
    put32(dir, crc); put32(dir, packed.size()); put32(dir, e.data.size());
    // After the name's length come the lengths of the extra field and comment, the disk number and
    // the inner and outer attributes, all 0, then the offset of the local header.
    put16(dir, e.name.size()); put16(dir, 0); put16(dir, 0); put16(dir, 0); put16(dir, 0); put32(dir, 0); put32(dir, at);
    dir.insert(dir.end(), e.name.begin(), e.name.end());
  }
  const uint32_t dirAt = static_cast<uint32_t>(out.size());
  out.insert(out.end(), dir.begin(), dir.end());
  // End record: two disk numbers of 0, then the entry count twice, for this disk and for the whole
  // archive, since there is only one disk. The directory's size and position follow, and an empty
  // comment closes the file.
  put32(out, 0x06054b50); put16(out, 0); put16(out, 0); put16(out, entries.size()); put16(out, entries.size());
  put32(out, dir.size()); put32(out, dirAt); put16(out, 0);
  return out;
}

// ---- pictures ----------------------------------------------------------------------------------------

struct Rgb { double r, g, b; };
const Rgb WHITE{1, 1, 1}, PINK{1, 0.44, 0.66}, GOLD{1, 0.78, 0.34}, BLUE{0.4, 0.8, 1}, GREEN{0.55, 0.88, 0.29},
    RED{1, 0.36, 0.42}, INK{0.08, 0.06, 0.07};

// A picture: its 1x size and how to draw it on a w × h (1x units) surface already scaled.
struct Pic {
  std::string name;
  int w, h;
  std::function<void(cairo_t*, double, double)> draw;
};

// Cairo hands over the PNG in pieces, so each call appends to the Bytes behind `closure`; any
// status other than success would stop the writing.
cairo_status_t toBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* b = static_cast<Bytes*>(closure);
  b->insert(b->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws the picture anew at each scale instead of enlarging it, so edges stay sharp at 2x. The
// surface grows and the coordinates are scaled to match: at scale 2 a 128 x 128 picture gets 256 x
// 256 pixels, while its draw function still works with 128.
Bytes render(const Pic& p, int scale) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.w * scale, p.h * scale);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  p.draw(cr, p.w, p.h);
  cairo_destroy(cr);
  Bytes out;
  cairo_surface_write_to_png_stream(s, toBytes, &out);
  cairo_surface_destroy(s);
  return out;
}

void colour(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }
// Adds a circle to the path without painting it. The new sub-path matters: an arc would otherwise
// be joined by a straight line to wherever the path last ended.
void circle(cairo_t* cr, double x, double y, double r) { cairo_new_sub_path(cr); cairo_arc(cr, x, y, r, 0, 2 * PI); }
// The line is centred on the radius, so it reaches width / 2 past it. Callers leave that much room
// to the picture's edge.
void ringAt(cairo_t* cr, double x, double y, double r, double width, Rgb c, double a = 1) {
  circle(cr, x, y, r); cairo_set_line_width(cr, width); colour(cr, c, a); cairo_stroke(cr);
}
void discAt(cairo_t* cr, double x, double y, double r, Rgb c, double a = 1) { circle(cr, x, y, r); colour(cr, c, a); cairo_fill(cr); }
// Fades from opacity `a` in the middle to nothing at `r`. Both stops have the same colour, so only
// the opacity changes and the rim does not turn dark.
void glow(cairo_t* cr, double x, double y, double r, Rgb c, double a) {
  cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, r);
  cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, a);
  cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, g);
  circle(cr, x, y, r);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}
// Text centred in the box, bold sans, with an optional dark outline.
void text(cairo_t* cr, const std::string& s, double cx, double cy, double size, Rgb c, double outline = 0) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  // The bearings are the distance from the pen position to the visible ink, so taking them off
  // centres the ink itself. With a width of 20, a bearing of 2 and cx at 18, the pen starts at 6
  // and the ink runs from 8 to 28.
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_text_path(cr, s.c_str());
  if (outline > 0) {
    colour(cr, INK, 0.85);
    cairo_set_line_width(cr, outline);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The outline goes down first and the path is kept for the fill, which then covers the inner
    // half of the line. An outline of 4 therefore shows about 2 units outside the letter.
    cairo_stroke_preserve(cr);
  }
  colour(cr, c);
  cairo_fill(cr);
}

// Lists the pictures without drawing any; render calls each draw function later, once per scale.
// Those functions run after this one has returned, so they must capture loop variables and local
// values by copy, never by reference.
std::vector<Pic> pictures() {
  std::vector<Pic> p;
  auto add = [&](std::string n, int w, int h, std::function<void(cairo_t*, double, double)> d) { p.push_back({std::move(n), w, h, std::move(d)}); };
  // Hit circles: a white disc the page tints with the combo colour, a ring over it.
  auto body = [](cairo_t* cr, double w, double) { discAt(cr, w / 2, w / 2, w / 2 - 6, WHITE, 0.9); };
  // At 128 units wide the white ring covers radii 53 to 61 and the thin dark one 61 to 63, so they
  // touch without overlapping and stay inside the edge at 64.
  auto overlay = [](cairo_t* cr, double w, double) { ringAt(cr, w / 2, w / 2, w / 2 - 7, 8, WHITE); ringAt(cr, w / 2, w / 2, w / 2 - 2, 2, INK, 0.6); };
  for (const char* n : {"hitcircle", "sliderstartcircle", "sliderendcircle"}) add(n, 128, 128, body);
  for (const char* n : {"hitcircleoverlay", "sliderstartcircleoverlay", "sliderendcircleoverlay"}) add(n, 128, 128, overlay);
  add("approachcircle", 126, 126, [](cairo_t* cr, double w, double) { ringAt(cr, w / 2, w / 2, w / 2 - 3, 4, WHITE); });
  // The slider ball: ten frames of a ball with a turning highlight.
  for (int f = 0; f < 10; f++) {
    add("sliderb" + std::to_string(f), 118, 118, [f](cairo_t* cr, double w, double) {
      discAt(cr, w / 2, w / 2, w / 2 - 8, WHITE, 0.95);
      // Each frame turns the spot by 36 degrees, so the tenth leads back to the first without a
      // jump. Frame 0 has it at x = 85, 26 to the right of the middle.
      const double a = f * 2 * PI / 10;
      discAt(cr, w / 2 + 26 * std::cos(a), w / 2 + 26 * std::sin(a), 12, INK, 0.25);
    });
  }
  add("sliderb-nd", 118, 118, [](cairo_t* cr, double w, double) { discAt(cr, w / 2, w / 2, w / 2 - 4, WHITE, 0.8); });
  add("sliderb-spec", 118, 118, [](cairo_t* cr, double w, double) { glow(cr, w * 0.38, w * 0.34, w * 0.3, WHITE, 0.7); });
  add("sliderfollowcircle", 256, 256, [](cairo_t* cr, double w, double) { ringAt(cr, w / 2, w / 2, w / 2 - 6, 6, GOLD, 0.9); });
  add("sliderscorepoint", 16, 16, [](cairo_t* cr, double w, double) { ringAt(cr, w / 2, w / 2, 5, 2.5, WHITE); });
  add("reversearrow", 64, 64, [](cairo_t* cr, double, double) {
    cairo_move_to(cr, 44, 14); cairo_line_to(cr, 20, 32); cairo_line_to(cr, 44, 50);
    cairo_set_line_width(cr, 9); cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    colour(cr, WHITE); cairo_stroke(cr);
  });
  add("followpoint", 32, 12, [](cairo_t* cr, double w, double h) {
    cairo_new_path(cr);
    cairo_rectangle(cr, 4, h / 2 - 2, w - 8, 4);
    colour(cr, WHITE, 0.9); cairo_fill(cr);
  });
  // Number fonts: the hit circles' and the score's.
  for (int d = 0; d < 10; d++) {
    // The digit is captured by copy because `s` is gone after each pass. Both fonts get the same
    // drawing under the prefixes that SKIN_INI names.
    const std::string s = std::to_string(d);
    add("default-" + s, 36, 52, [s](cairo_t* cr, double w, double h) { text(cr, s, w / 2, h / 2, 46, WHITE, 4); });
    add("score-" + s, 36, 52, [s](cairo_t* cr, double w, double h) { text(cr, s, w / 2, h / 2, 46, WHITE, 4); });
  }
  // text() centres the ink, which would leave a comma floating at mid-height. Aiming at 0.72 of
  // the height, about 37 of 52, puts it down near the foot of the digits; the dot is lowered in
  // the same way.
  add("score-comma", 14, 52, [](cairo_t* cr, double w, double h) { text(cr, ",", w / 2, h * 0.72, 40, WHITE, 3); });
  add("score-dot", 14, 52, [](cairo_t* cr, double w, double h) { text(cr, ".", w / 2, h * 0.7, 40, WHITE, 3); });
  add("score-percent", 40, 52, [](cairo_t* cr, double w, double h) { text(cr, "%", w / 2, h / 2, 40, WHITE, 3); });
  add("score-x", 30, 52, [](cairo_t* cr, double w, double h) { text(cr, "x", w / 2, h * 0.58, 40, WHITE, 3); });
  // Judgements, geki and katu among them.
  struct J { const char* n; const char* t; Rgb c; };
  for (const J& j : {J{"hit0", "\xC3\x97", RED}, J{"hit50", "50", GOLD}, J{"hit100", "100", GREEN}, J{"hit100k", "100", GREEN},
                     J{"hit300", "300", BLUE}, J{"hit300g", "300", BLUE}, J{"hit300k", "300", BLUE}}) {
    // These three share their wording and colour with a plain judgement, so a small dot at the top
    // right sets them apart.
    const bool star = std::strcmp(j.n, "hit300g") == 0 || std::strcmp(j.n, "hit300k") == 0 || std::strcmp(j.n, "hit100k") == 0;
    // Copying `j` copies only pointers to string literals, which live as long as the program, so
    // they are still valid when the picture is drawn.
    add(j.n, 128, 64, [j, star](cairo_t* cr, double w, double h) {
      text(cr, j.t, w / 2, h / 2, std::strcmp(j.n, "hit0") == 0 ? 60 : 40, j.c, 5);
      if (star) discAt(cr, w - 18, 14, 6, j.c);
    });
  }
  add("particle50", 16, 16, [](cairo_t* cr, double w, double) { glow(cr, w / 2, w / 2, w / 2, GOLD, 1); });
  add("particle100", 16, 16, [](cairo_t* cr, double w, double) { glow(cr, w / 2, w / 2, w / 2, GREEN, 1); });
  add("particle300", 16, 16, [](cairo_t* cr, double w, double) { glow(cr, w / 2, w / 2, w / 2, BLUE, 1); });
  add("lighting", 128, 128, [](cairo_t* cr, double w, double) { glow(cr, w / 2, w / 2, w / 2, WHITE, 0.6); });
  add("sliderpoint10", 32, 20, [](cairo_t* cr, double w, double h) { text(cr, "10", w / 2, h / 2, 14, WHITE, 2); });
  add("sliderpoint30", 32, 20, [](cairo_t* cr, double w, double h) { text(cr, "30", w / 2, h / 2, 14, WHITE, 2); });
  // The cursor: a ring with a middle and a soft trail.
  add("cursor", 64, 64, [](cairo_t* cr, double w, double) { ringAt(cr, w / 2, w / 2, 22, 6, PINK); glow(cr, w / 2, w / 2, 30, PINK, 0.3); });
  add("cursormiddle", 16, 16, [](cairo_t* cr, double w, double) { discAt(cr, w / 2, w / 2, 5, WHITE); });
  add("cursortrail", 32, 32, [](cairo_t* cr, double w, double) { glow(cr, w / 2, w / 2, w / 2, PINK, 0.8); });
  // A new-style spinner: no background, a top, a bottom, middles and a glow.
  add("spinner-glow", 400, 400, [](cairo_t* cr, double w, double) { glow(cr, w / 2, w / 2, w / 2, WHITE, 0.6); });
  add("spinner-bottom", 400, 400, [](cairo_t* cr, double w, double) {
    ringAt(cr, w / 2, w / 2, 180, 10, WHITE, 0.35);
    // Twelve dots, 30 degrees apart, sit on the ring's line; they reach to 188 from the middle,
    // inside the 200 available.
    for (int q = 0; q < 12; q++) { const double a = q * PI / 6; discAt(cr, w / 2 + 180 * std::cos(a), w / 2 + 180 * std::sin(a), 8, WHITE, 0.6); }
  });
  add("spinner-top", 400, 400, [](cairo_t* cr, double w, double) {
    ringAt(cr, w / 2, w / 2, 150, 14, WHITE, 0.9);
    // Three short spokes, 120 degrees apart, break up the ring: a plain ring would look the same
    // at every angle, and its turning could not be seen.
    for (int q = 0; q < 3; q++) {
      const double a = q * 2 * PI / 3;
      cairo_move_to(cr, w / 2 + 120 * std::cos(a), w / 2 + 120 * std::sin(a));
      cairo_line_to(cr, w / 2 + 170 * std::cos(a), w / 2 + 170 * std::sin(a));
      cairo_set_line_width(cr, 12); cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); colour(cr, WHITE); cairo_stroke(cr);
    }
  });
  add("spinner-middle", 120, 120, [](cairo_t* cr, double w, double) { discAt(cr, w / 2, w / 2, 40, WHITE, 0.9); });
  add("spinner-middle2", 60, 60, [](cairo_t* cr, double w, double) { ringAt(cr, w / 2, w / 2, 22, 6, INK, 0.7); });
  add("spinner-approachcircle", 320, 320, [](cairo_t* cr, double w, double) { ringAt(cr, w / 2, w / 2, w / 2 - 4, 6, WHITE, 0.8); });
  add("spinner-clear", 256, 64, [](cairo_t* cr, double w, double h) { text(cr, "Clear!", w / 2, h / 2, 44, GOLD, 5); });
  add("spinner-spin", 192, 48, [](cairo_t* cr, double w, double h) { text(cr, "Spin!", w / 2, h / 2, 36, WHITE, 4); });
  // Wide enough to hold the spins-a-minute figures, which end 167 screen px right of its left edge.
  add("spinner-rpm", 288, 48, [](cairo_t* cr, double w, double h) {
    cairo_new_path(cr); cairo_rectangle(cr, 0, 0, w, h); colour(cr, INK, 0.7); cairo_fill(cr);
    // The label is centred near the left end and not in the box, which keeps the rest free for the
    // figures.
    text(cr, "RPM", 36, h / 2, 18, WHITE);
  });
  // The health bar, new style (it has a marker).
  add("scorebar-bg", 640, 32, [](cairo_t* cr, double w, double h) {
    cairo_new_path(cr); cairo_rectangle(cr, 8, 8, w - 16, h - 16); colour(cr, INK, 0.75); cairo_fill(cr);
  });
  add("scorebar-colour", 600, 12, [](cairo_t* cr, double w, double h) {
    // The gradient runs along the full width of the bar, so cutting the picture short on the right
    // shows less of the gold end.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, PINK.r, PINK.g, PINK.b);
    cairo_pattern_add_color_stop_rgb(g, 1, GOLD.r, GOLD.g, GOLD.b);
    cairo_set_source(cr, g); cairo_rectangle(cr, 0, 0, w, h); cairo_fill(cr); cairo_pattern_destroy(g);
  });
  add("scorebar-marker", 24, 24, [](cairo_t* cr, double w, double) { glow(cr, w / 2, w / 2, w / 2, WHITE, 1); });
  // The key overlay.
  add("inputoverlay-key", 48, 48, [](cairo_t* cr, double w, double) {
    cairo_new_path(cr); cairo_rectangle(cr, 6, 6, w - 12, w - 12); cairo_set_line_width(cr, 4); colour(cr, WHITE); cairo_stroke(cr);
  });
  add("inputoverlay-background", 192, 48, [](cairo_t* cr, double w, double h) {
    cairo_new_path(cr); cairo_rectangle(cr, 0, 0, w, h); colour(cr, INK, 0.6); cairo_fill(cr);
  });
  // The 20 mod pictures: a hexagon in the mod's colour with its letters.
  struct M { const char* file; const char* label; Rgb c; };
  const M mods[] = {{"nofail", "NF", GREEN}, {"easy", "EZ", GREEN}, {"hidden", "HD", GOLD}, {"hardrock", "HR", RED},
                    {"suddendeath", "SD", GOLD}, {"perfect", "PF", GOLD}, {"doubletime", "DT", {0.77, 0.55, 1}},
                    {"nightcore", "NC", {0.77, 0.55, 1}}, {"halftime", "HT", GREEN}, {"flashlight", "FL", GOLD},
                    {"relax", "RX", BLUE}, {"relax2", "AP", BLUE}, {"spunout", "SO", BLUE}, {"autoplay", "AT", BLUE},
                    {"cinema", "CN", BLUE}, {"scorev2", "V2", PINK}, {"touchdevice", "TD", PINK}, {"fadein", "FI", GOLD},
                    {"mirror", "MR", PINK}, {"target", "TP", PINK}};
  for (const M& m : mods) {
    add(std::string("selection-mod-") + m.file, 68, 66, [m](cairo_t* cr, double w, double h) {
      cairo_new_path(cr);
      for (int q = 0; q < 6; q++) {
        // Starting at 30 degrees puts one corner straight up and one straight down. They lie at 2
        // and 64 of the 66 units of height, which leaves room for half of the 3-unit border.
        const double a = PI / 6 + q * PI / 3;
        const double x = w / 2 + 31 * std::cos(a), y = h / 2 + 31 * std::sin(a);
        if (q) cairo_line_to(cr, x, y); else cairo_move_to(cr, x, y);
      }
      cairo_close_path(cr);
      // The fill keeps the path so that the border can follow the same hexagon. The stroke then
      // clears it, and text() starts with an empty path.
      colour(cr, m.c); cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 3); colour(cr, INK, 0.8); cairo_stroke(cr);
      text(cr, m.label, w / 2, h / 2, 22, INK);
    });
  }
  return p;
}

// ---- sounds --------------------------------------------------------------------------------------------

// One short sound per name: a tone or a noise burst with its own pitch and decay, by the set.
std::vector<float> synth(const std::string& set, const std::string& kind) {
  const int rate = 44100;
  // The set changes the pitch only: hitnormal is at 880 Hz for normal, 660 for soft and 484 for
  // drum.
  const double base = set == "normal" ? 1.0 : set == "soft" ? 0.75 : 0.55;
  // These values are those of hitnormal, and the kinds below override them. `noise` is the share
  // of noise in the mix, the tone getting the rest, and a larger `decay` dies away faster. An
  // unknown kind would sound like hitnormal.
  double len = 0.12, freq = 880 * base, noise = 0.1, decay = 30;
  if (kind == "hitwhistle") { len = 0.25; freq = 1760 * base; noise = 0; decay = 12; }
  if (kind == "hitfinish") { len = 0.6; freq = 440 * base; noise = 0.35; decay = 5; }
  // With no tone in the mix the set's pitch has no effect here; the three claps differ through the
  // seed alone.
  if (kind == "hitclap") { len = 0.1; freq = 0; noise = 1; decay = 40; }
  if (kind == "combobreak") { len = 0.4; freq = 220; noise = 0.05; decay = 6; }
  // A seed made from the name gives each sound its own noise. A seed from the clock or a random
  // device would change the file's bytes on every run.
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(set + kind) & 0xffffffffu));
  std::uniform_real_distribution<float> u(-1, 1);
  // The length in seconds times the rate: a whistle of 0.25 s becomes 11,025 samples.
  std::vector<float> out(static_cast<size_t>(len * rate));
  for (size_t i = 0; i < out.size(); i++) {
    const double t = static_cast<double>(i) / rate;
    // The second factor rises from 0 to 1 within the first half millisecond, so a sound does not
    // start with a click. The exponential then fades it: a hitfinish ends near 5 % of its peak,
    // since 5 * 0.6 is 3.
    const double env = std::exp(-decay * t) * std::min(1.0, t * 2000);
    // Only the combo break glides; halfway through, f is 220 * 0.75 = 165.
    const double f = kind == "combobreak" ? freq * (1 - 0.5 * t / len) : freq;
    // The two shares add up to 1 and the envelope never exceeds 1, so no sample goes past 0.6
    // either way and none needs clipping.
    out[i] = static_cast<float>(0.6 * env * ((1 - noise) * std::sin(2 * PI * f * t) + noise * u(rng)));
  }
  return out;
}

// Encodes mono samples as a complete Ogg Vorbis file in memory. Samples go into the encoder, which
// gives out blocks, blocks become packets, and the Ogg stream gathers packets into pages that are
// appended to `out`. An empty input still yields the headers and a properly ended stream.
Bytes ogg(const std::vector<float>& pcm) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // One channel at 44100 Hz has to match what synth makes; another rate here would change pitch
  // and length on playback.
  if (vorbis_encode_init_vbr(&vi, 1, 44100, 0.4f) != 0) throw std::runtime_error("vorbis setup");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // The stream's serial number is fixed, as it is stored in every page and a random one would make
  // each run's bytes differ.
  ogg_stream_init(&os, 1);
  Bytes out;
  auto page = [&](ogg_page& og) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  ogg_packet h0, h1, h2;
  // A Vorbis stream must open with these three packets in this order. Flushing right after them
  // closes their last page, so the sound data begins on a page of its own.
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) page(og);
  size_t at = 0;
  bool done = false;
  while (!done) {
    // Samples are fed in pieces of up to 1024. A whistle of 11,025 takes ten full pieces and one
    // of 785; the next pass finds none left, and writing 0 samples tells the encoder that the
    // input has ended.
    const size_t n = std::min<size_t>(1024, pcm.size() - at);
    if (n == 0) vorbis_analysis_wrote(&vd, 0);
    else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      std::memcpy(buf[0], pcm.data() + at, n * sizeof(float));
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    }
    // One piece can complete no block, one or several, so the encoder is drained before it gets
    // more.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // No packet is asked for here because the block goes through the bitrate manager, which
      // hands out the finished packets in the inner loop.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        // This gives a page only once enough data has gathered; the rest waits in the stream for
        // later packets.
        while (ogg_stream_pageout(&os, &og)) {
          page(og);
          if (ogg_page_eos(&og)) done = true;
        }
      }
    }
    // If the input has ended but no page marked as the last came out above, the remaining data is
    // pushed out here. Setting `done` also makes sure that the loop ends after the first empty
    // piece.
    if (n == 0 && !done) {
      while (ogg_stream_flush(&os, &og)) page(og);
      done = true;
    }
  }
  // Cleared in the reverse of the order they were set up, because the block refers to the encoder
  // state and that to `vi`.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// ---- text files ------------------------------------------------------------------------------------------

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The font prefixes must match the names made in pictures(), such as default-0 and score-0. Combo
// numbers share the score's digits, so renaming that set means changing two lines here.
const char* SKIN_INI =
    "[General]\r\nName: Mireloquin\r\nAuthor: Mireloquin\r\nVersion: latest\r\nCursorCentre: 1\r\nCursorExpand: 1\r\n"
    "AllowSliderBallTint: 1\r\nHitCircleOverlayAboveNumber: 1\r\nAnimationFramerate: 60\r\n\r\n"
    "[Colours]\r\nCombo1: 255,102,170\r\nCombo2: 102,204,255\r\nCombo3: 139,224,75\r\nCombo4: 255,200,87\r\n"
    "SliderBorder: 255,255,255\r\nSpinnerBackground: 100,100,100\r\n\r\n"
    "[Fonts]\r\nHitCirclePrefix: default\r\nHitCircleOverlap: 4\r\nScorePrefix: score\r\nScoreOverlap: 2\r\n"
    "ComboPrefix: score\r\nComboOverlap: 2\r\n";

// Makes the JSON for one layout component, with one scale for both axes. `type` is inserted
// without escaping, so it must be a plain class name, and text beyond the buffer's 511 characters
// would be cut off and leave broken JSON.
std::string part(const char* type, double x, double y, int anchor, int origin, double scale = 1) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "{\"Type\":\"osu.Game.Screens.Play.HUD.%s, osu.Game\",\"Position\":{\"X\":%g,\"Y\":%g},\"Rotation\":0,"
                "\"Scale\":{\"X\":%g,\"Y\":%g},\"Anchor\":%d,\"Origin\":%d,\"UsesFixedAnchor\":true,\"Settings\":{}}",
                type, x, y, scale, scale, anchor, origin);
  return buf;
}

// Puts the health and progress displays in the list for all rulesets and the counters and keys in
// the one for osu. The text is joined by hand, so a component added at the end of a list needs its
// comma before it.
std::string mainHud() {
  const std::string global = "[" + part("ArgonHealthDisplay", 0, 0, 9, 9) + "," + part("ArgonSongProgress", 0, 0, 12, 12) + "]";
  const std::string osu = "[" + part("ArgonScoreCounter", -10, 8, 33, 33) + "," + part("ArgonAccuracyCounter", -10, 52, 33, 33) + "," +
                          part("ArgonComboCounter", 10, -50, 12, 12) + "," + part("ArgonKeyCounterDisplay", -10, 0, 34, 34) + "," +
                          part("ArgonPerformancePointsCounter", -10, 84, 33, 33) + "]";
  return "{\"DrawableInfo\":{\"global\":" + global + ",\"osu\":" + osu + "}}";
}

// A file that is missing or cannot be opened gives empty bytes and no error. main relies on that
// for the first run, when there is nothing to compare with.
Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Builds the entire archive in memory before it touches the disk, so a failure while drawing or
// encoding leaves the existing file alone. Returns 0 when the file was written or was already
// right, 1 on a failure and 2 on wrong usage.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_default_skin <output.osk>\n");
    return 2;
  }
  try {
    // The order of insertion is the order in the archive. It comes from fixed lists, so it never
    // varies between runs.
    std::vector<Entry> entries;
    entries.push_back({"skin.ini", textBytes(SKIN_INI)});
    for (const Pic& p : pictures()) {
      entries.push_back({p.name + ".png", render(p, 1)});
      entries.push_back({p.name + "@2x.png", render(p, 2)});
    }
    // Three sets of four kinds give 12 sounds; the combo break, which belongs to no set, is the
    // thirteenth.
    for (const char* set : {"normal", "soft", "drum"}) {
      for (const char* kind : {"hitnormal", "hitwhistle", "hitfinish", "hitclap"}) {
        entries.push_back({std::string(set) + "-" + kind + ".ogg", ogg(synth(set, kind))});
      }
    }
    entries.push_back({"combobreak.ogg", ogg(synth("normal", "combobreak"))});
    entries.push_back({"mainhudcomponents.json", textBytes(mainHud())});
    entries.push_back({"playfield.json", textBytes("{\"DrawableInfo\":{\"global\":[],\"osu\":[]}}")});
    entries.push_back({"songselect.json", textBytes("{\"DrawableInfo\":{\"global\":[]}}")});
    const Bytes osk = zip(entries);
    // Leaving here keeps the file's modification time, by which a build decides whether to pack it
    // again.
    if (readFile(argv[1]) == osk) return 0;
    const std::filesystem::path folder = std::filesystem::path(argv[1]).parent_path();
    // A bare file name has an empty parent path, for which there is no folder to create.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    // The new bytes go to a file beside the target, in the same folder, so that the rename can
    // replace the old one in a single step and no reader finds it half written.
    const std::string tmp = std::string(argv[1]) + ".part";
    {
      // The stream lives in its own block so that it is closed, and its buffer written out, before
      // the rename.
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(osk.data()), static_cast<std::streamsize>(osk.size()));
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) throw std::runtime_error(std::string("cannot replace ") + argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_default_skin: %s\n", e.what());
    return 1;
  }
  return 0;
}
