// The points along a slider the game judges: head, ticks, repeats, the legacy last tick and the
// tail, in time order, as both osu!standard and osu!catch build them.
#pragma once

#include <cstdint>
#include <vector>

#include "pp/model/beatmap.hpp"
#include "pp/model/curve.hpp"

namespace pp {

struct SliderEvent {
  enum class Kind : std::uint8_t { Head, Tick, Repeat, LastTick, Tail };
  Kind kind;
  double time;
  double progress;  // along the path, 0..1
};

// How fast a slider moves and how far apart its ticks are, from the control points in force.
struct SliderTiming {
  double velocity;
  double tick_distance;
  double span_duration;
};

SliderTiming slider_timing(const Beatmap& map, double start_time, double path_distance);

// Appends the events; counts them against `budget` and throws std::length_error past it.
void slider_events(double start_time, double span_duration, double velocity, double tick_distance,
                   double total_distance, int span_count, double last_tick_offset, std::vector<SliderEvent>& out,
                   std::size_t& budget);

}  // namespace pp
