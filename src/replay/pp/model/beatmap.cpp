/*
 * Reads the text of a .osu file into a Beatmap and finds the control point in force at a given
 * time. decode builds a Decoder, whose run walks the lines once, remembers the current section and
 * passes each line to that section's handler. BadLine drops one line, while BadMap ends the run
 * and becomes the error text. Timing lines gather in pending_ until a line with another time, or
 * the end of the text, flushes them into vectors kept sorted for the binary searches of the
 * lookups. Lines are handled in file order, so the mode and version used are those read so far.
 */
#include "pp/model/beatmap.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pp {

namespace {

// A line we cannot use is skipped, as the game does; this is how it says so.
struct BadLine : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A map we refuse as a whole.
struct BadMap : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr double kMaxParse = 2147483647.0;
// Also the limit for a slider's stated length. It keeps the casts of coordinates to int within
// range.
constexpr double kMaxCoordinate = 131072.0;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The whole trimmed field must be a number, so "1.5x" is refused. from_chars takes no leading '+',
// hence its removal here. It does accept "inf", which the range check then drops, and "nan", which
// passes only with allow_nan.
template <typename T>
T parse_real(std::string_view s, double limit = kMaxParse, bool allow_nan = false) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) throw BadLine("not a number");
  if (std::isnan(v)) {
    if (!allow_nan) throw BadLine("not a number");
    return v;
  }
  if (!(v >= -limit && v <= limit)) throw BadLine("number out of range");
  return v;
}

// Parses into 64 bits and then demands the 32-bit range, so callers may cast the result to int.
// "1.0" is refused because parsing stops at the dot.
long long parse_int(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < -2147483648LL || v > 2147483647LL)
    throw BadLine("not an integer");
  return v;
}

// The fields of `s` between separators into `out` (cleared first): a decoder keeps one list per
// kind of line and reuses it, so reading a map's lines allocates nothing once the lists have grown.
void split(std::string_view s, char sep, std::vector<std::string_view>& out) {
  // The result has at least one field: an empty string gives one empty field and "a,,b" gives
  // three. The fields are views into the text and own nothing.
  out.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

enum class Section { None, General, Difficulty, TimingPoints, HitObjects, Other };

// Control points written at one time are applied together: for each kind the last inherited
// line wins over the uninherited one, as in the game's decoder.
struct PendingPoints {
  // NaN differs from every time, so the first timing line calls flush, which then finds nothing to
  // add.
  double time = std::nan("");
  std::optional<TimingPoint> timing;
  std::optional<DifficultyPoint> diff;
  bool diff_from_inherited = false;
  std::optional<EffectPoint> effect;
  bool effect_from_inherited = false;
};

// Good for one run: the map is moved out at the end. The decoder holds only a view, so the text
// must outlive it.
class Decoder {
 public:
  explicit Decoder(std::string_view text) : text_(text) {}

  Beatmap run() {
    std::size_t pos = 0;
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    bool first_line = true;
    // With <= a last line without '\n' is still read: end becomes the size and pos goes one past
    // it. A text that ends in '\n' just yields one more empty line.
    while (pos <= text_.size()) {
      std::size_t end = text_.find('\n', pos);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::string_view t = trim(line);
      // Only the first line that isn't blank may hold the version. Without the marker it falls
      // through and is handled like any other line.
      if (first_line) {
        if (t.empty()) continue;
        first_line = false;
        auto at = t.find("osu file format v");
        if (at != std::string_view::npos) {
          try {
            // 17 is the length of the marker. An unreadable number leaves the default version in
            // place.
            long long v = parse_int(t.substr(at + 17));
            map_.version = static_cast<int>(v);
          } catch (const BadLine&) {
          }
          continue;
        }
      }
      if (t.empty() || t.substr(0, 2) == "//") continue;
      if (t.front() == '[' && t.back() == ']') {
        std::string_view name = t.substr(1, t.size() - 2);
        section_ = name == "General"        ? Section::General
                   : name == "Difficulty"   ? Section::Difficulty
                   : name == "TimingPoints" ? Section::TimingPoints
                   : name == "HitObjects"   ? Section::HitObjects
                                            : Section::Other;
        continue;
      }
      // BadMap isn't caught here: it passes through run to decode.
      try {
        switch (section_) {
          case Section::General: general(t); break;
          case Section::Difficulty: difficulty(t); break;
          case Section::TimingPoints: timing(t); break;
          case Section::HitObjects: hit_object(t); break;
          default: break;
        }
      } catch (const BadLine&) {
        // The game skips a line it cannot read and keeps the rest of the map.
      }
    }
    // The last group of timing lines has no later line to flush it.
    flush();
    // Done after the last line, since OverallDifficulty may come anywhere in its section.
    if (!has_ar_) map_.ar = map_.od;
    // Stable, so objects with one start time keep their file order. Sliders stay where they are,
    // so the index in each object remains valid.
    std::stable_sort(map_.hit_objects.begin(), map_.hit_objects.end(),
                     [](const HitObject& a, const HitObject& b) { return a.start_time < b.start_time; });
    // map_ is a member, so without std::move it would be copied.
    return std::move(map_);
  }

 private:
  // Cuts at the first colon only, so a value may contain more of them. Without a colon the value
  // is empty, which the number parsers refuse.
  static std::pair<std::string_view, std::string_view> pair(std::string_view line) {
    auto at = line.find(':');
    if (at == std::string_view::npos) return {trim(line), {}};
    return {trim(line.substr(0, at)), trim(line.substr(at + 1))};
  }

  void general(std::string_view line) {
    auto [k, v] = pair(line);
    if (k == "Mode") {
      // An unreadable mode only loses the line and keeps the default, but a readable one outside
      // 0..3 refuses the map.
      long long m = parse_int(v);
      if (m < 0 || m > 3) throw BadMap("unknown game mode " + std::to_string(m));
      map_.mode = static_cast<GameMode>(m);
    } else if (k == "StackLeniency") {
      map_.stack_leniency = parse_real<float>(v);
    }
  }

  // parse_real has refused NaN before the clamps see it. has_ar_ is set after the parse, so an
  // unreadable ApproachRate still falls back to the overall difficulty.
  void difficulty(std::string_view line) {
    auto [k, v] = pair(line);
    auto clamp10 = [](float x) { return std::clamp(x, 0.0f, 10.0f); };
    if (k == "HPDrainRate") map_.hp = clamp10(parse_real<float>(v));
    else if (k == "CircleSize") map_.cs = clamp10(parse_real<float>(v));
    else if (k == "OverallDifficulty") map_.od = clamp10(parse_real<float>(v));
    else if (k == "ApproachRate") { map_.ar = clamp10(parse_real<float>(v)); has_ar_ = true; }
    else if (k == "SliderMultiplier") map_.slider_multiplier = std::clamp(parse_real<double>(v), 0.4, 3.6);
    else if (k == "SliderTickRate") map_.slider_tick_rate = std::clamp(parse_real<double>(v), 0.5, 8.0);
  }

  void timing(std::string_view line) {
    auto& f = fields_;
    split(line, ',', f);
    if (f.size() < 2) throw BadLine("short timing point");
    double time = parse_real<double>(f[0]);
    double beat_len = parse_real<double>(f[1], kMaxParse, true);
    // A negative beat length is a speed in percent: -50 gives 2.0 and -200 gives 0.5. NaN compares
    // false and gives 1.0.
    double speed = beat_len < 0 ? 100.0 / -beat_len : 1.0;
    bool timing_change = true;
    // Lines with fewer than seven fields count as timing changes.
    if (f.size() >= 7) {
      auto u = trim(f[6]);
      timing_change = !u.empty() && u.front() == '1';
    }
    // NaN is allowed only on an inherited line, where it turns slider ticks off through
    // generate_ticks.
    if (timing_change && std::isnan(beat_len)) throw BadLine("timing point without a beat length");
    if (map_.timing_points.size() + map_.difficulty_points.size() >= kMaxTimingPoints)
      throw BadMap("too many timing points");
    // Must come before pending_ is touched, or points of two times would be merged.
    if (time != pending_.time) flush();
    pending_.time = time;
    if (timing_change) {
      // The first timing change at a time is kept and later ones at that time are ignored.
      if (!pending_.timing) pending_.timing = TimingPoint{time, std::clamp(beat_len, 6.0, 60000.0)};
    }
    DifficultyPoint d{time, std::clamp(std::isnan(speed) ? 1.0 : speed, 0.1, 10.0), !std::isnan(beat_len)};
    // An inherited line replaces whatever is pending. A timing change fills in only when nothing
    // is pending, so an inherited line followed by a timing change at the same time keeps the
    // inherited values.
    if (!timing_change || !pending_.diff_from_inherited) {
      if (!timing_change || !pending_.diff) pending_.diff = d;
      if (!timing_change) pending_.diff_from_inherited = true;
    }
    // Scroll speed varies only in Taiko and may go lower than slider velocity: a beat length of
    // -5000 gives 0.02 here, but 0.1 in the difficulty point.
    EffectPoint e{time, map_.mode == GameMode::Taiko ? std::clamp(std::isnan(speed) ? 1.0 : speed, 0.01, 10.0) : 1.0};
    if (!timing_change || !pending_.effect_from_inherited) {
      if (!timing_change || !pending_.effect) pending_.effect = e;
      if (!timing_change) pending_.effect_from_inherited = true;
    }
  }

  void flush() {
    if (pending_.timing) add_sorted(map_.timing_points, *pending_.timing);
    if (pending_.diff) add_sorted(map_.difficulty_points, *pending_.diff);
    if (pending_.effect) add_sorted(map_.effect_points, *pending_.effect);
    // Puts the time back to NaN and clears the flags, so the next group starts empty.
    pending_ = PendingPoints{};
  }

  template <typename P>
  static void add_sorted(std::vector<P>& v, const P& p) {
    // A point goes after those with the same time, and the lookups take the last of equals, so the
    // one added later is in force. Points that arrive in order are appended.
    auto it = std::upper_bound(v.begin(), v.end(), p.time, [](double t, const P& q) { return t < q.time; });
    v.insert(it, p);
  }

  // "x:y", anything after a second ':' ignored.
  static Pos read_point(std::string_view s, Pos start) {
    std::size_t colon = s.find(':');
    if (colon == std::string_view::npos) throw BadLine("bad slider point");
    std::string_view ys = s.substr(colon + 1);
    ys = ys.substr(0, ys.find(':'));
    // The cast to int cuts the fraction towards zero: 100.7 becomes 100 and -3.9 becomes -3.
    float x = static_cast<float>(static_cast<int>(parse_real<double>(s.substr(0, colon), kMaxCoordinate)));
    float y = static_cast<float>(static_cast<int>(parse_real<double>(ys, kMaxCoordinate)));
    // Points are stored relative to the slider's head, which is therefore (0, 0).
    return Pos{x - start.x, y - start.y};
  }

  // Only the first letter counts, and anything unknown or empty is Catmull.
  static PathType path_type(std::string_view s) {
    switch (s.empty() ? 'C' : s.front()) {
      case 'B': return PathType::Bezier;
      case 'L': return PathType::Linear;
      case 'P': return PathType::Perfect;
      default: return PathType::Catmull;
    }
  }

  // Needs three points. The cross product of the two directions from the first point is zero when
  // all lie on one line: (0,0), (1,1), (2,2) gives 1*2 - 1*2 = 0.
  static bool is_linear(const std::vector<PathControlPoint>& p) {
    double v = (static_cast<double>(p[1].pos.y) - p[0].pos.y) * (static_cast<double>(p[2].pos.x) - p[0].pos.x) -
               (static_cast<double>(p[1].pos.x) - p[0].pos.x) * (static_cast<double>(p[2].pos.y) - p[0].pos.y);
    return std::abs(v) <= 1e-3;
  }

  // One explicit segment of a path, split further where two points repeat (an implicit segment).
  void convert_points(const std::vector<std::string_view>& pts, std::size_t from, std::size_t to,
                      std::optional<std::string_view> end_point, bool first, Pos start,
                      std::vector<PathControlPoint>& out) {
    PathType type = path_type(pts[from]);
    // The first segment keeps slot 0 for the slider's head, which stays at (0, 0). Later segments
    // begin with their own first point.
    std::size_t read_offset = first ? 1 : 0;
    std::size_t readable = to - from - 1;
    // The end point is the first point of the next segment. It counts when the type is chosen, but
    // isn't emitted here, since the next segment emits it. In "B|1:1|2:2|L|3:3|4:4" the first
    // segment holds the head, 1:1, 2:2 and 3:3, and emits the first three.
    std::size_t end_len = end_point ? 1 : 0;
    std::vector<PathControlPoint>& v = segment_;
    // assign also clears types left in the reused buffer by an earlier segment.
    v.assign(read_offset + readable + end_len, PathControlPoint{});
    for (std::size_t i = from + 1; i < to; ++i) v[read_offset + i - from - 1].pos = read_point(pts[i], start);
    // A type letter with no points after it (as in "B|6:6|P") leaves nothing to build on.
    if (v.empty()) throw BadLine("slider segment without points");
    if (end_point) v.back().pos = read_point(*end_point, start);
    // An arc needs exactly three points that aren't on one line.
    if (type == PathType::Perfect) {
      if (v.size() != 3) type = PathType::Bezier;
      else if (is_linear(v)) type = PathType::Linear;
    }
    v[0].type = type;
    std::size_t seg_start = 0, end = 0;
    // Nothing below throws: the points go straight to the path.
    auto emit = [&](std::size_t a, std::size_t b) { out.insert(out.end(), v.begin() + a, v.begin() + b); };
    // Splits where two neighbours are equal. For A B B C the first B gets the type and A B is
    // emitted, then seg_start skips the second B and C follows, so the path holds A B C with B
    // starting a new segment.
    while (++end < v.size() - end_len) {
      if (v[end].pos.x != v[end - 1].pos.x || v[end].pos.y != v[end - 1].pos.y) continue;
      // Below version 128 a Catmull segment splits only if its second point repeats its first.
      if (type == PathType::Catmull && end > 1 && map_.version < 128) continue;
      // A repeat at the very end doesn't split. Both copies stay, which SliderPath checks for
      // before it lengthens a path.
      if (end == v.size() - end_len - 1) continue;
      v[end - 1].type = type;
      emit(seg_start, end);
      seg_start = end + 1;
    }
    if (end > seg_start) emit(seg_start, end);
  }

  std::vector<PathControlPoint> path(std::string_view s, Pos start) {
    auto& pts = points_;
    split(s, '|', pts);
    if (pts.size() > kMaxControlPoints) throw BadMap("a slider has too many points");
    std::vector<PathControlPoint> out;
    std::size_t seg_start = 0, end = 0;
    bool first = true;
    // Starts at 1 because element 0 is taken as the first type. Each later element that begins
    // with a letter closes the segment before it.
    while (++end < pts.size()) {
      if (pts[end].empty() || !std::isalpha(static_cast<unsigned char>(pts[end].front()))) continue;
      std::optional<std::string_view> end_point;
      if (end < pts.size() - 1) end_point = pts[end + 1];
      convert_points(pts, seg_start, end, end_point, first, start, out);
      seg_start = end;
      first = false;
    }
    if (end > seg_start) convert_points(pts, seg_start, end, std::nullopt, first, start, out);
    return out;
  }

  // Nothing is stored until the whole line has been read, so a BadLine leaves neither an object
  // nor a stray slider behind.
  void hit_object(std::string_view line) {
    auto& f = fields_;
    split(line, ',', f);
    if (f.size() < 5) throw BadLine("short hit object");
    if (map_.hit_objects.size() >= kMaxHitObjects) throw BadMap("the map has too many objects");
    HitObject h;
    h.pos.x = static_cast<float>(static_cast<int>(parse_real<float>(f[0], kMaxCoordinate)));
    h.pos.y = static_cast<float>(static_cast<int>(parse_real<float>(f[1], kMaxCoordinate)));
    // Files older than format 5 are played 24 ms late in the game; the star rating and pp
    // count their times as written, so no version shifts them here.
    h.start_time = parse_real<double>(f[2]);
    // The skills keep one value per 400 ms of the map; a map a day long is already far past
    // any real one, and its calculation would take minutes.
    if (std::abs(h.start_time) > kMaxMapTime) throw BadMap("an object lies more than a day into the map");
    long long type = parse_int(f[3]);
    h.sound = static_cast<std::uint8_t>(parse_int(f[4]) & 0xFF);
    // The bits are tested in this order and the first match decides; others are ignored, so 5 (1 +
    // 4) is a circle and 6 (2 + 4) a slider. A line with none of the four is dropped.
    if (type & 1) {
      h.kind = HitObject::Kind::Circle;
    } else if (type & 2) {
      if (f.size() < 7) throw BadLine("short slider");
      Slider s;
      long long repeats = parse_int(f[6]);
      if (repeats > kMaxRepeats) throw BadMap("a slider repeats too often");
      // The file counts passes over the slider and repeats counts the turns: 1 becomes 0 and 3
      // becomes 2.
      s.repeats = static_cast<int>(std::max(0LL, repeats - 1));
      if (f.size() > 7) {
        double len = std::max(0.0, parse_real<double>(f[7], kMaxCoordinate));
        // A length of zero or less counts as not stated, and the path keeps its natural length.
        if (len != 0) s.expected_len = len;
      }
      s.control_points = path(f[5], h.pos);
      h.kind = HitObject::Kind::Slider;
      // Taken before push_back, so it is the index the new slider will get.
      h.slider = static_cast<int>(map_.sliders.size());
      map_.sliders.push_back(std::move(s));
    } else if (type & 8) {
      if (f.size() < 6) throw BadLine("short spinner");
      h.kind = HitObject::Kind::Spinner;
      h.end_time = std::max(h.start_time, parse_real<double>(f[5]));
    } else if (type & 128) {
      h.kind = HitObject::Kind::Hold;
      h.end_time = h.start_time;
      if (f.size() > 5 && !trim(f[5]).empty()) {
        // The end time stands before the first colon; the rest of the field is ignored. A missing
        // or empty field gives a hold of zero length.
        std::string_view hold_end = f[5];
        h.end_time = std::max(h.start_time, parse_real<double>(hold_end.substr(0, hold_end.find(':'))));
      }
    } else {
      return;
    }
    map_.hit_objects.push_back(h);
  }

  std::string_view text_;
  // Reused from line to line: a line's fields, a slider's points, one segment of its path.
  std::vector<std::string_view> fields_, points_;
  std::vector<PathControlPoint> segment_;
  Beatmap map_;
  Section section_ = Section::None;
  PendingPoints pending_;
  bool has_ar_ = false;
};

}  // namespace

// Finds the last point at or before the time. A time before the first point uses that first point,
// and null comes back only when there are none. The pointer goes into the vector, so it lasts only
// until that changes.
const TimingPoint* Beatmap::timing_point_at(double time) const {
  if (timing_points.empty()) return nullptr;
  auto it = std::upper_bound(timing_points.begin(), timing_points.end(), time,
                             [](double t, const TimingPoint& p) { return t < p.time; });
  if (it == timing_points.begin()) return &timing_points.front();
  return &*(it - 1);
}

// Unlike timing points, a time before the first point gets the defaults, not the first point: with
// points at 1000 and 2000, 500 gives velocity 1 with ticks and 2000 gives the second point.
DifficultyPoint Beatmap::difficulty_point_at(double time) const {
  auto it = std::upper_bound(difficulty_points.begin(), difficulty_points.end(), time,
                             [](double t, const DifficultyPoint& p) { return t < p.time; });
  if (it == difficulty_points.begin()) return DifficultyPoint{};
  return *(it - 1);
}

double Beatmap::scroll_speed_at(double time) const {
  auto it = std::upper_bound(effect_points.begin(), effect_points.end(), time,
                             [](double t, const EffectPoint& p) { return t < p.time; });
  if (it == effect_points.begin()) return 1.0;
  return (it - 1)->scroll_speed;
}

// On failure map stays empty and error holds the reason. Unreadable lines alone don't cause one,
// as run has already skipped them.
DecodeResult decode(std::string_view text) {
  DecodeResult r;
  try {
    r.map = Decoder(text).run();
  } catch (const BadMap& e) {
    r.error = e.what();
  } catch (const std::bad_alloc&) {
    r.error = "the map is too large";
  }
  return r;
}

}  // namespace pp
