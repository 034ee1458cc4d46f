/*
 * Turns the map's hit objects into placed objects, then into the differences between neighbours
 * that the skills read. Building comes first: positions, slider paths and judged points, then
 * stacking over the whole list, then the shortest cursor path through each slider, which needs the
 * stack heights. Times stay in map time until diff_objects divides them by the clock rate. The
 * difference objects point into the built list, so that list must outlive them and must not be
 * resized.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "pp/model/curve.hpp"
#include "pp/model/slider_events.hpp"
#include "pp/model/strain.hpp"
#include "pp/osu/osu.hpp"
#include "pp/osu/osu_internal.hpp"

namespace pp::osu {

namespace {

Pos add(Pos a, Pos b) { return {a.x + b.x, a.y + b.y}; }
Pos sub(Pos a, Pos b) { return {a.x - b.x, a.y - b.y}; }
Pos mul(Pos a, float f) { return {a.x * f, a.y * f}; }
float len(Pos a) { return std::sqrt(a.x * a.x + a.y * a.y); }

constexpr float kStackDistance = 3;
// Jump and slider distances are scaled so that a circle's radius counts as 50; the two slider
// radii below are then 120 and 90.
constexpr int kNormalisedRadius = 50;
constexpr int kNormalisedDiameter = 100;
constexpr double kMinDeltaTime = 25;
constexpr float kMaxSliderRadius = kNormalisedRadius * 2.4f;
constexpr float kAssumedSliderRadius = kNormalisedRadius * 1.8f;

// Sets stack_height on objects that share a spot, expecting them in time order with heights at 0.
// Three circles on one spot get 2, 1 and 0 in either branch, so the earliest is shifted furthest.
void apply_stacking(std::vector<OsuObject>& objs, int version, float leniency) {
  // Stacking looks back over every object within the stacking window; a map that crowds
  // thousands of objects into it would take hours, so its work is bounded.
  double budget = 3e8;
  auto tick = [&budget]() {
    if (--budget < 0) throw std::length_error("the map's objects are too crowded to stack");
  };
  auto dist = [](Pos a, Pos b) { return len(sub(a, b)); };
  if (version >= 6) {
    if (objs.empty()) return;
    int end = static_cast<int>(objs.size()) - 1;
    for (int i = end; i > 0; --i) {
      int n = i;
      OsuObject* oi = &objs[i];
      // A height other than 0 means an earlier pass of this loop already placed the object in a
      // stack.
      if (oi->stack_height != 0 || oi->kind == HitObject::Kind::Spinner) continue;
      // Fixed by the object the pass starts from, even as `oi` moves back along the stack: a
      // preempt of 1200 and leniency 0.7 allow gaps of 840 ms.
      double threshold = oi->preempt * leniency;
      if (oi->kind == HitObject::Kind::Circle) {
        while (--n >= 0) {
          tick();
          OsuObject& on = objs[n];
          if (on.kind == HitObject::Kind::Spinner) continue;
          if (oi->start_time - on.end_time > threshold) break;
          if (on.kind == HitObject::Kind::Slider && dist(on.end_pos, oi->pos) < kStackDistance) {
            // Circles on a slider's end are pushed below it instead of raising it. With two such
            // circles at heights 1 and 0, the offset is 1 - 0 + 1 = 2 and they become -1 and -2.
            int offset = oi->stack_height - on.stack_height + 1;
            for (int j = n + 1; j <= i; ++j)
              if (dist(on.end_pos, objs[j].pos) < kStackDistance) objs[j].stack_height -= offset;
            break;
          }
          if (dist(on.pos, oi->pos) < kStackDistance) {
            on.stack_height = oi->stack_height + 1;
            oi = &on;
          }
        }
      } else if (oi->kind == HitObject::Kind::Slider) {
        while (--n >= 0) {
          tick();
          OsuObject& on = objs[n];
          if (on.kind == HitObject::Kind::Spinner) continue;
          // A slider measures the gap from the earlier object's start, where a circle above
          // measures it from the end.
          if (oi->start_time - on.start_time > threshold) break;
          if (dist(on.end_pos, oi->pos) < kStackDistance) {
            on.stack_height = oi->stack_height + 1;
            oi = &on;
          }
        }
      }
    }
  } else {
    for (std::size_t i = 0; i < objs.size(); ++i) {
      OsuObject& curr = objs[i];
      // Sliders go on even when already stacked, since later objects may still sit on their path's
      // end.
      if (curr.stack_height != 0 && curr.kind != HitObject::Kind::Slider) continue;
      double start = curr.end_time;
      int slider_stack = 0;
      // The end of the path itself, whatever the repeats, unlike the end_pos used in the branch
      // above.
      Pos pos2 = curr.kind == HitObject::Kind::Slider ? curr.path_end : curr.pos;
      for (std::size_t j = i + 1; j < objs.size(); ++j) {
        tick();
        double threshold = objs[i].preempt * leniency;
        if (objs[j].start_time - threshold > start) break;
        if (dist(objs[j].pos, curr.pos) < kStackDistance) {
          curr.stack_height++;
          // Moving the reference time on lets a long chain keep stacking, as long as each gap
          // stays within the threshold.
          start = objs[j].start_time;
        } else if (dist(objs[j].pos, pos2) < kStackDistance) {
          slider_stack++;
          objs[j].stack_height -= slider_stack;
          start = objs[j].start_time;
        }
      }
    }
  }
}

// Follows a cursor that moves only as far as it must to keep the judged points in reach. It adds
// to lazy_travel_dist, so it must run once per object, after stacking and with the path set.
void lazy_slider(OsuObject& s, float scale) {
  Pos offset = s.stack_offset(scale);
  // Tracking may stop 36 ms early but not before the midpoint: 300 ms gives 264, 50 ms gives 25.
  double tracking_end = std::max(s.start_time + s.duration() - 36.0, s.start_time + s.duration() / 2);
  std::vector<const Nested*> order;
  order.reserve(s.nested.size());
  const Nested* last_tick = nullptr;
  for (auto& n : s.nested) {
    order.push_back(&n);
    if (n.kind == Nested::Kind::Tick) last_tick = &n;
  }
  if (last_tick && last_tick->time > tracking_end) {
    tracking_end = last_tick->time;
    order.erase(std::find(order.begin(), order.end(), last_tick));
    // A tick later than the tracking end becomes the final target, even after the tail.
    order.push_back(last_tick);
  }
  s.lazy_travel_time = tracking_end - s.start_time;
  double end_min = s.span_duration != 0 ? s.lazy_travel_time / s.span_duration : 0;
  // Folds the spans travelled back onto the path: 264 ms at 150 ms per span is 1.76, so the cursor
  // is on its way back at 1 - 0.76 = 0.24.
  if (std::fmod(end_min, 2) >= 1) end_min = 1 - std::fmod(end_min, 1);
  else end_min = std::fmod(end_min, 1);
  Pos stacked = add(s.pos, offset);
  s.lazy_end_pos = add(stacked, s.path->position_at(end_min));
  Pos cursor = stacked;
  double scaling = kNormalisedRadius / s.radius(scale);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Nested& n = *order[i];
    Pos movement = sub(add(n.pos, offset), cursor);
    double movement_len = scaling * len(movement);
    double required = kAssumedSliderRadius;
    if (i + 1 == order.size()) {
      Pos lazy = sub(s.lazy_end_pos, cursor);
      // The final target is the nearer of the last judged point and the place where tracking may
      // stop.
      if (len(lazy) < len(movement)) movement = lazy;
      movement_len = scaling * len(movement);
    } else if (n.kind == Nested::Kind::Repeat) {
      required = kNormalisedRadius;
    }
    if (movement_len > required) {
      // Stops at the edge of the allowed radius: for a scaled distance of 200 and a radius of 90,
      // the cursor covers 110 / 200 = 0.55 of the way and 110 is added.
      cursor = add(cursor, mul(movement, static_cast<float>((movement_len - required) / movement_len)));
      movement_len *= (movement_len - required) / movement_len;
      s.lazy_travel_dist += static_cast<float>(movement_len);
    }
    // Replaces the path position with where the cursor really stopped; the next object's jump
    // starts here.
    if (i + 1 == order.size()) s.lazy_end_pos = cursor;
  }
}

}  // namespace

// Circle size 4 gives about 0.57, hence a radius of about 36.5 once multiplied by 64.
float circle_scale(float cs) { return (1.0f - 0.7f * (cs - 5) / 5) / 2 * 1.00041f; }

std::vector<OsuObject> build_objects(const Beatmap& map, const Settings& s, const AdjustedDifficulty& d) {
  std::vector<OsuObject> out;
  out.reserve(map.hit_objects.size());
  bool hr = s.has(mods::HR);
  float preempt = static_cast<float>(difficulty_range(d.ar, 1800, 1200, 450));
  // Without HD the fade-in is 400 ms, shortened in proportion once preempt falls under 450: 300
  // gives about 267.
  double fade_in = s.has(mods::HD) ? preempt * 0.4 : 400 * std::min(1.0, preempt / 450.0);
  // One budget for the whole map, so many modest sliders can exhaust it as well as one huge one.
  std::size_t budget = kMaxNestedObjects;
  std::vector<SliderEvent> events;
  for (const HitObject& h : map.hit_objects) {
    OsuObject o;
    o.pos = h.pos;
    if (hr) o.pos.y = 384 - o.pos.y;
    o.start_time = h.start_time;
    o.end_time = h.start_time;
    o.kind = h.kind == HitObject::Kind::Hold ? HitObject::Kind::Circle : h.kind;
    o.preempt = preempt;
    o.fade_in = fade_in;
    o.end_pos = o.pos;
    if (h.kind == HitObject::Kind::Spinner) o.end_time = h.end_time;
    if (h.kind == HitObject::Kind::Slider) {
      const Slider& sl = map.sliders[static_cast<std::size_t>(h.slider)];
      if (hr) {
        std::vector<PathControlPoint> cps = sl.control_points;
        // Path points are relative to the slider's start, so mirroring negates y here, while the
        // start itself is taken from 384.
        for (auto& c : cps) c.pos.y = -c.pos.y;
        o.path = std::make_shared<SliderPath>(cps, sl.expected_len);
      } else {
        o.path = std::make_shared<SliderPath>(sl.control_points, sl.expected_len);
      }
      double distance = o.path->distance();
      SliderTiming t = slider_timing(map, h.start_time, distance);
      o.repeats = sl.repeats;
      o.span_duration = t.span_duration;
      int spans = sl.repeats + 1;
      o.end_time = h.start_time + spans * t.span_duration;
      o.path_end = add(o.pos, o.path->position_at(1));
      o.end_pos = add(o.pos, o.path->position_at(spans % 2 == 1 ? 1.0 : 0.0));
      // slider_events appends, so without this the previous slider's points would be repeated
      // here.
      events.clear();
      slider_events(h.start_time, t.span_duration, t.velocity, t.tick_distance, distance, spans, 0, events, budget);
      o.nested.reserve(events.size());
      for (auto& e : events) {
        switch (e.kind) {
          case SliderEvent::Kind::Tick:
            o.nested.push_back({Nested::Kind::Tick, e.time, add(o.pos, o.path->position_at(e.progress))});
            break;
          case SliderEvent::Kind::Repeat:
            o.nested.push_back({Nested::Kind::Repeat, e.time, add(o.pos, o.path->position_at(e.progress))});
            break;
          case SliderEvent::Kind::Tail: o.nested.push_back({Nested::Kind::Tail, e.time, o.end_pos}); break;
          default: break;
        }
      }
      // Stable, so that points at equal times keep the order they were made in and the tail stays
      // behind them.
      std::stable_sort(o.nested.begin(), o.nested.end(),
                       [](const Nested& a, const Nested& b) { return a.time < b.time; });
    }
    out.push_back(std::move(o));
  }
  apply_stacking(out, map.version, map.stack_leniency);
  float scale = circle_scale(d.cs);
  for (auto& o : out)
    if (o.kind == HitObject::Kind::Slider) lazy_slider(o, scale);
  return out;
}

// Makes one entry per object from the second on, so index 0 describes the second object and fewer
// than two objects give an empty list.
std::vector<DiffObject> diff_objects(const std::vector<OsuObject>& objs, double rate, float scale, double great) {
  std::vector<DiffObject> out;
  if (objs.size() < 2) return out;
  out.reserve(objs.size() - 1);
  double radius = static_cast<double>(64.0f * scale);
  for (std::size_t i = 1; i < objs.size(); ++i) {
    const OsuObject& cur = objs[i];
    const OsuObject& last = objs[i - 1];
    const OsuObject* last_last = i > 1 ? &objs[i - 2] : nullptr;
    DiffObject d;
    d.obj = &cur;
    d.index = static_cast<int>(out.size());
    d.start_time = cur.start_time / rate;
    d.end_time = cur.end_time / rate;
    d.delta_time = (cur.start_time - last.start_time) / rate;
    d.strain_time = std::max(d.delta_time, kMinDeltaTime);
    // The full width of the window, early and late, in played time: 30 ms at rate 1.5 gives 40.
    d.hit_window_great = cur.kind == HitObject::Kind::Spinner ? 0 : 2 * great / rate;
    if (cur.kind == HitObject::Kind::Slider) {
      // Repeats lengthen the travel less than proportionally: none gives a factor of 1, five give
      // 3^0.4, about 1.55.
      d.travel_distance = cur.lazy_travel_dist * static_cast<float>(std::pow(1 + cur.repeats / 2.5, 1.0 / 2.5));
      d.travel_time = std::max(cur.lazy_travel_time / rate, kMinDeltaTime);
    }
    d.min_jump_time = d.strain_time;
    // Next to a spinner the jump distances stay 0 and the angle stays empty.
    if (cur.kind != HitObject::Kind::Spinner && last.kind != HitObject::Kind::Spinner) {
      float scaling = kNormalisedRadius / static_cast<float>(radius);
      // Small circles count as further apart: radius 26 adds 4 / 50 = 8%, and the bonus stops at
      // 10% from radius 25 down.
      if (radius < 30) {
        float bonus = std::min(30 - static_cast<float>(radius), 5.0f) / 50;
        scaling *= 1 + bonus;
      }
      Pos offset = cur.stack_offset(scale);
      Pos cur_stacked = add(cur.pos, offset);
      Pos last_cursor = last.end_cursor(scale);
      d.lazy_jump_distance = len(sub(mul(cur_stacked, scaling), mul(last_cursor, scaling)));
      d.min_jump_distance = d.lazy_jump_distance;
      if (last.kind == HitObject::Kind::Slider) {
        double last_travel = std::max(last.lazy_travel_time / rate, kMinDeltaTime);
        // The time spent on the previous slider is not available for the jump, but at least 25 ms
        // remains.
        d.min_jump_time = std::max(d.strain_time - last_travel, kMinDeltaTime);
        float tail_jump = len(sub(add(last.end_pos, last.stack_offset(scale)), cur_stacked)) * scaling;
        // Takes the shorter of leaving the slider early and jumping from its tail, each less its
        // leniency: a lazy jump of 200 and a tail jump of 250 give min(170, 130) = 130.
        d.min_jump_distance = std::max(0.0, std::min(d.lazy_jump_distance - (kMaxSliderRadius - kAssumedSliderRadius),
                                                     static_cast<double>(tail_jump - kMaxSliderRadius)));
      }
      if (last_last && last_last->kind != HitObject::Kind::Spinner) {
        Pos ll_cursor = last_last->end_cursor(scale);
        Pos v1 = sub(ll_cursor, add(last.pos, last.stack_offset(scale)));
        Pos v2 = sub(cur_stacked, last_cursor);
        float dot = v1.x * v2.x + v1.y * v2.y;
        float det = v1.x * v2.y - v1.y * v2.x;
        // In radians from 0 to pi: going straight back gives 0, carrying straight on gives pi.
        d.angle = std::abs(std::atan2(static_cast<double>(det), static_cast<double>(dot)));
      }
    }
    out.push_back(d);
  }
  return out;
}

}  // namespace pp::osu
