// osu!standard's objects and difficulty objects, shared by its skills and its gradual calculation.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "pp/any/settings.hpp"
#include "pp/model/beatmap.hpp"
#include "pp/model/curve.hpp"

namespace pp::osu {

// A judged point inside a slider, in map time and without the stack offset.
struct Nested {
  enum class Kind : std::uint8_t { Tick, Repeat, Tail };
  Kind kind;
  double time;
  Pos pos;
};

// A hit object as built by build_objects. Times ignore the clock rate, and `pos`, `end_pos` and
// `path_end` leave out stacking.
struct OsuObject {
  Pos pos;
  double start_time = 0, end_time = 0;
  HitObject::Kind kind = HitObject::Kind::Circle;
  // May be negative, for objects pushed below a slider's end.
  int stack_height = 0;
  float preempt = 0;
  double fade_in = 0;
  Pos end_pos;   // where the slider ends, after its repeats
  Pos path_end;  // the end of the path itself
  int repeats = 0;
  double span_duration = 0;
  // Set for sliders only; null otherwise.
  std::shared_ptr<SliderPath> path;
  std::vector<Nested> nested;
  float lazy_travel_dist = 0;
  double lazy_travel_time = 0;
  // Already includes the stack offset, so it must not be added again.
  Pos lazy_end_pos;

  double duration() const { return end_time - start_time; }
  double radius(float scale) const { return static_cast<double>(64.0f * scale); }
  // Positive heights move up and to the left: height 2 at scale 0.5 gives -6.4 on both axes.
  Pos stack_offset(float scale) const {
    float o = static_cast<float>(stack_height) * scale * -6.4f;
    return {o, o};
  }
  Pos stacked_pos(float scale) const {
    Pos o = stack_offset(scale);
    return {pos.x + o.x, pos.y + o.y};
  }
  Pos stacked_end_pos(float scale) const {
    Pos o = stack_offset(scale);
    return {end_pos.x + o.x, end_pos.y + o.y};
  }
  // Where the cursor is left when the object ends; for sliders this is valid only after
  // lazy_slider has run.
  Pos end_cursor(float scale) const { return kind == HitObject::Kind::Slider ? lazy_end_pos : stacked_pos(scale); }
};

// The step from one object to the next, with times divided by the clock rate and distances scaled
// to a radius of 50.
struct DiffObject {
  // Not owned; points into the list given to diff_objects.
  const OsuObject* obj = nullptr;
  int index = 0;
  double start_time = 0, end_time = 0, delta_time = 0, strain_time = 0;
  double hit_window_great = 0;
  double lazy_jump_distance = 0, min_jump_distance = 0, min_jump_time = 0;
  double travel_distance = 0, travel_time = 0;
  // Empty without two earlier objects, or when one of the three is a spinner.
  std::optional<double> angle;

  bool is_slider() const { return obj->kind == HitObject::Kind::Slider; }
  bool is_spinner() const { return obj->kind == HitObject::Kind::Spinner; }
};

float circle_scale(float cs);
std::vector<OsuObject> build_objects(const Beatmap& map, const Settings& s, const AdjustedDifficulty& d);
std::vector<DiffObject> diff_objects(const std::vector<OsuObject>& objs, double rate, float scale, double great);

}  // namespace pp::osu
