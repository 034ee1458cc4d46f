/*
 * Turns a slider's control points into a chain of straight pieces and finds positions along it.
 * The SliderPath constructor cuts the points into segments at those that carry a type, has
 * sub_path approximate each one, and joins the results in path_. It then sums the lengths into
 * cumulative_, and moves or removes points at the end to reach the stated length. position_at
 * searches those sums, so both vectors must stay in step. Paths that need too much work or too
 * many points end in std::length_error, which leaves the constructor.
 */
#include "pp/model/curve.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pp {

namespace {

constexpr float kBezierTolerance = 0.25f;
constexpr float kArcTolerance = 0.1f;
constexpr int kCatmullDetail = 50;
// A path approximation that wants more points than this is not a slider anyone plays.
constexpr std::size_t kMaxPathPoints = 500000;

Pos operator+(Pos a, Pos b) { return {a.x + b.x, a.y + b.y}; }
Pos operator-(Pos a, Pos b) { return {a.x - b.x, a.y - b.y}; }
Pos operator*(Pos a, float f) { return {a.x * f, a.y * f}; }
float length_sq(Pos a) { return a.x * a.x + a.y * a.y; }
float length(Pos a) { return std::sqrt(length_sq(a)); }

// Runs after points were added, so a vector may pass the limit by one batch before this throws.
void guard(const std::vector<Pos>& v) {
  if (v.size() > kMaxPathPoints) throw std::length_error("a slider path is too detailed");
}

bool bezier_flat_enough(const std::vector<Pos>& p) {
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    Pos d = p[i - 1] - p[i] * 2.0f + p[i + 1];
    if (length_sq(d) > kBezierTolerance * kBezierTolerance * 4) return false;
  }
  return true;
}

// Halves the curve by repeated midpoints (de Casteljau). l and r need room for n points each;
// l[n-1] and r[0] are both the middle of the curve.
void bezier_subdivide(const std::vector<Pos>& p, std::vector<Pos>& l, std::vector<Pos>& r, std::vector<Pos>& mid) {
  std::size_t n = p.size();
  mid = p;
  for (std::size_t i = 0; i < n; ++i) {
    l[i] = mid[0];
    r[n - i - 1] = mid[n - i - 1];
    for (std::size_t j = 0; j + 1 < n - i; ++j) mid[j] = (mid[j] + mid[j + 1]) * 0.5f;
  }
}

// Joins both halves into 2n-1 points that share the middle one, then emits the start and n-2
// smoothed points. The end is left out because the next piece starts there. For n = 4, three
// points come from the seven.
void bezier_approximate(const std::vector<Pos>& p, std::vector<Pos>& out) {
  std::size_t n = p.size();
  std::vector<Pos> l(2 * n - 1), r(n), mid;
  bezier_subdivide(p, l, r, mid);
  for (std::size_t i = 0; i + 1 < n; ++i) l[n + i] = r[i + 1];
  out.push_back(p[0]);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    std::size_t k = 2 * i;
    out.push_back((l[k - 1] + l[k] * 2.0f + l[k + 1]) * 0.25f);
  }
}

std::vector<Pos> bezier(const std::vector<Pos>& cp) {
  std::vector<Pos> out;
  if (cp.size() < 2) return cp;
  std::size_t n = cp.size();
  std::vector<std::vector<Pos>> stack;
  stack.push_back(cp);
  std::vector<Pos> left(n), right(n), mid;
  // Each subdivision costs n² steps; a path of thousands of bezier points would take minutes.
  double work = 0;
  while (!stack.empty()) {
    std::vector<Pos> parent = std::move(stack.back());
    stack.pop_back();
    if (bezier_flat_enough(parent)) {
      bezier_approximate(parent, out);
      guard(out);
      continue;
    }
    work += static_cast<double>(n) * static_cast<double>(n);
    if (work > 3e8) throw std::length_error("a slider path is too detailed");
    std::vector<Pos> l(2 * n - 1), r(n);
    bezier_subdivide(parent, l, r, mid);
    // Only the first n points were filled; a child must have as many points as its parent.
    l.resize(n);
    // The left half goes on last and so comes off first, which keeps the output in order from
    // start to end.
    stack.push_back(std::move(r));
    stack.push_back(std::move(l));
    if (stack.size() > 4096) throw std::length_error("a slider path is too detailed");
  }
  // The pieces leave out their own ends, so the end of the whole curve is added here.
  out.push_back(cp.back());
  return out;
}

// The curve runs from v2 (t = 0) to v3 (t = 1), while v1 and v4 only shape its direction.
Pos catmull_point(Pos v1, Pos v2, Pos v3, Pos v4, float t) {
  float t2 = t * t, t3 = t * t2;
  Pos r;
  r.x = 0.5f * (2.0f * v2.x + (-v1.x + v3.x) * t + (2.0f * v1.x - 5.0f * v2.x + 4.0f * v3.x - v4.x) * t2 +
                (-v1.x + 3.0f * v2.x - 3.0f * v3.x + v4.x) * t3);
  r.y = 0.5f * (2.0f * v2.y + (-v1.y + v3.y) * t + (2.0f * v1.y - 5.0f * v2.y + 4.0f * v3.y - v4.y) * t2 +
                (-v1.y + 3.0f * v2.y - 3.0f * v3.y + v4.y) * t3);
  return r;
}

// Each span adds 50 pairs of points, so inner points appear twice and give pieces of zero length.
// At the start the missing neighbour is the point itself; at the end it is mirrored from the last
// two.
std::vector<Pos> catmull(const std::vector<Pos>& cp) {
  std::vector<Pos> out;
  for (std::size_t i = 0; i + 1 < cp.size(); ++i) {
    Pos v1 = i > 0 ? cp[i - 1] : cp[i];
    Pos v2 = cp[i];
    Pos v3 = i + 1 < cp.size() ? cp[i + 1] : v2 + v2 - v1;
    Pos v4 = i + 2 < cp.size() ? cp[i + 2] : v3 + v3 - v2;
    for (int c = 0; c < kCatmullDetail; ++c) {
      out.push_back(catmull_point(v1, v2, v3, v4, static_cast<float>(c) / kCatmullDetail));
      out.push_back(catmull_point(v1, v2, v3, v4, static_cast<float>(c + 1) / kCatmullDetail));
    }
    guard(out);
  }
  return out;
}

// Empty when the three points make no usable circle; the caller then falls back to a bezier.
std::vector<Pos> circular_arc(const std::vector<Pos>& cp) {
  Pos a = cp[0], b = cp[1], c = cp[2];
  // Points nearly on one line would make d close to zero and the centre run off.
  if (std::abs((b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y)) <= 1e-3f) return {};
  float d = 2 * (a.x * (b - c).y + b.x * (c - a).y + c.x * (a - b).y);
  float a_sq = length_sq(a), b_sq = length_sq(b), c_sq = length_sq(c);
  Pos centre{(a_sq * (b - c).y + b_sq * (c - a).y + c_sq * (a - b).y) / d,
             (a_sq * (c - b).x + b_sq * (a - c).x + c_sq * (b - a).x) / d};
  Pos da = a - centre, dc = c - centre;
  float r = length(da);
  double theta_start = std::atan2(da.y, da.x);
  double theta_end = std::atan2(dc.y, dc.x);
  while (theta_end < theta_start) theta_end += 2 * M_PI;
  double dir = 1, range = theta_end - theta_start;
  Pos ortho{(c - a).y, -(c - a).x};
  // If b lies on the other side of the line from a to c, the arc must run the other way round,
  // over the rest of the circle.
  if (ortho.x * (b - a).x + ortho.y * (b - a).y < 0) {
    dir = -dir;
    range = 2 * M_PI - range;
  }
  if (!std::isfinite(r) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return {};
  // Picks the angle so that a straight piece strays at most 0.1 from the arc: a half circle of
  // radius 100 gets 36 points. The minimum of 2 keeps n - 1 from being zero below.
  double steps = 2 * r <= kArcTolerance ? 2 : std::max(2.0, std::ceil(range / (2 * std::acos(1 - kArcTolerance / r))));
  // Written as a negation so that NaN is caught too, before the cast to int.
  if (!(steps < static_cast<double>(kMaxPathPoints))) throw std::length_error("a slider path is too detailed");
  int n = static_cast<int>(steps);
  std::vector<Pos> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    double fract = static_cast<double>(i) / (n - 1);
    double theta = theta_start + dir * fract * range;
    Pos o{static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
    out.push_back(centre + o * r);
  }
  return out;
}

// Linear points are already the path. A perfect curve without a usable circle falls through to
// bezier.
std::vector<Pos> sub_path(const std::vector<Pos>& v, PathType type) {
  switch (type) {
    case PathType::Linear: return v;
    case PathType::Perfect:
      if (v.size() == 3) {
        auto arc = circular_arc(v);
        if (!arc.empty()) return arc;
      }
      break;
    case PathType::Catmull: return catmull(v);
    case PathType::Bezier: break;
  }
  return bezier(v);
}

}  // namespace

SliderPath::SliderPath(const std::vector<PathControlPoint>& cps, std::optional<double> expected) {
  std::size_t start = 0;
  std::vector<Pos> verts;
  verts.reserve(cps.size());
  for (auto& c : cps) verts.push_back(c.pos);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // A typed point ends one segment and starts the next, so both contain it. The last point ends
    // a segment with or without a type.
    if (!cps[i].type && i + 1 < cps.size()) continue;
    std::vector<Pos> seg(verts.begin() + start, verts.begin() + i + 1);
    PathType type = cps[start].type.value_or(PathType::Linear);
    // Happens when the first point carries a type: it is a segment by itself, and the next one
    // starts from it again.
    if (seg.size() == 1) {
      path_.push_back(seg[0]);
    } else if (seg.size() > 1) {
      auto sub = sub_path(seg, type);
      // Drops the shared point at a join, which would otherwise stand twice.
      bool skip = !path_.empty() && !sub.empty() && path_.back().x == sub[0].x && path_.back().y == sub[0].y;
      path_.insert(path_.end(), sub.begin() + (skip ? 1 : 0), sub.end());
      guard(path_);
    }
    start = i;
  }

  double len = 0;
  cumulative_.reserve(path_.size() + 1);
  cumulative_.push_back(0);
  for (std::size_t i = 0; i + 1 < path_.size(); ++i) {
    len += length(path_[i + 1] - path_[i]);
    cumulative_.push_back(len);
  }
  if (path_.empty()) return;
  if (expected && len != *expected) {
    double want = *expected;
    // A path that ends on a repeated point is not lengthened (osu!stable's rule, as the
    // reference applies it to the drawn path).
    if (path_.size() >= 2 && path_.back().x == path_[path_.size() - 2].x &&
        path_.back().y == path_[path_.size() - 2].y && want > len) {
      cumulative_.push_back(len);
      return;
    }
    // Removes the total, since the last point is about to move. With sums 0, 100, 200, 300 and 150
    // wanted, the loop leaves 0, 100 and three points, and the last is then placed 50 past the
    // second. When the path is too short, nothing is removed and the last piece grows along its
    // direction.
    cumulative_.pop_back();
    std::size_t end = path_.size() - 1;
    if (len > want) {
      while (!cumulative_.empty() && cumulative_.back() >= want) {
        cumulative_.pop_back();
        path_.erase(path_.begin() + static_cast<std::ptrdiff_t>(end));
        if (end == 0) break;
        --end;
      }
    }
    // No piece is left to adjust, so the path is a single point of length 0.
    if (end == 0 || cumulative_.empty()) {
      cumulative_.push_back(0);
      return;
    }
    Pos d = path_[end] - path_[end - 1];
    float l = length(d);
    // A last piece without length has no direction; its end then stays on the point before it
    // instead of dividing by zero.
    Pos dir = l > 0 ? Pos{d.x / l, d.y / l} : Pos{0, 0};
    path_[end] = path_[end - 1] + dir * static_cast<float>(want - cumulative_.back());
    cumulative_.push_back(want);
  }
}

// Finds the first sum not below the distance and interpolates in the piece before it. With sums 0,
// 100, 150, progress 0.8 is distance 120, which lies 0.4 into the second piece. Progress outside
// 0..1 gives an end of the path.
Pos SliderPath::position_at(double progress) const {
  if (path_.empty()) return {};
  double d = std::clamp(progress, 0.0, 1.0) * distance();
  std::size_t i = static_cast<std::size_t>(std::lower_bound(cumulative_.begin(), cumulative_.end(), d) - cumulative_.begin());
  if (i == 0) return path_.front();
  if (i >= path_.size()) return path_.back();
  Pos p0 = path_[i - 1], p1 = path_[i];
  double d0 = cumulative_[i - 1], d1 = cumulative_[i];
  // A piece of almost no length would make the division below meaningless.
  if (std::abs(d0 - d1) <= 1e-7) return p0;
  double w = (d - d0) / (d1 - d0);
  return p0 + (p1 - p0) * static_cast<float>(w);
}

}  // namespace pp
