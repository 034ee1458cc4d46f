/*
 * Works out a slider's speed and tick spacing from the map's control points, then lays its judged
 * points out in time. The caller passes the results of the first function into the second, which
 * appends to the caller's list and draws on a budget that several sliders can share.
 */
#include "pp/model/slider_events.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace pp {

SliderTiming slider_timing(const Beatmap& map, double start_time, double path_distance) {
  const TimingPoint* tp = map.timing_point_at(start_time);
  double beat_len = tp ? tp->beat_len : 1000.0;
  DifficultyPoint dp = map.difficulty_point_at(start_time);
  double scoring = 100.0 * map.slider_multiplier * dp.slider_velocity;
  SliderTiming t{};
  // Path units per millisecond: multiplier 1.4, slider velocity 1 and a 500 ms beat give 140 / 500
  // = 0.28, so a 280-unit path takes 1000 ms per span.
  t.velocity = scoring / beat_len;
  // Before version 8 this cancels the slider velocity out of the tick distance.
  double tick_mult = map.version < 8 ? 1.0 / dp.slider_velocity : 1.0;
  // Infinity is clamped to the path length in slider_events, which leaves no ticks but keeps the
  // repeats.
  t.tick_distance = dp.generate_ticks ? scoring / map.slider_tick_rate * tick_mult
                                      : std::numeric_limits<double>::infinity();
  t.span_duration = path_distance / t.velocity;
  return t;
}

void slider_events(double start_time, double span_duration, double velocity, double tick_distance,
                   double total_distance, int span_count, double last_tick_offset, std::vector<SliderEvent>& out,
                   std::size_t& budget) {
  auto push = [&](SliderEvent e) {
    if (budget == 0) throw std::length_error("the map makes too many slider ticks");
    --budget;
    out.push_back(e);
  };
  constexpr double kMaxLength = 100000;
  double length = std::min(kMaxLength, total_distance);
  tick_distance = std::clamp(tick_distance, 0.0, length);
  double min_from_end = velocity * 10;
  push({SliderEvent::Kind::Head, start_time, 0});
  if (tick_distance != 0) {
    for (int span = 0; span < span_count; ++span) {
      double span_start = start_time + span * span_duration;
      bool reversed = span % 2 == 1;
      std::size_t first = out.size();
      for (double d = tick_distance; d <= length; d += tick_distance) {
        if (d >= length - min_from_end) break;
        double progress = d / length;
        double time_progress = reversed ? 1 - progress : progress;
        push({SliderEvent::Kind::Tick, span_start + time_progress * span_duration, progress});
      }
      // A reversed span is also walked from the path's start, so its times come out descending
      // (1500, then 1400) and are turned round here.
      if (reversed) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
      if (span < span_count - 1)
        push({SliderEvent::Kind::Repeat, span_start + span_duration, static_cast<double>((span + 1) % 2)});
    }
  }
  double total = span_count * span_duration;
  int final_span = span_count - 1;
  double final_span_start = start_time + final_span * span_duration;
  // No earlier than the slider's midpoint: with an offset of 36, one 100 ms span gives 64 ms, but
  // a 50 ms span gives 25, not 14.
  double final_span_end = std::max(start_time + total / 2, final_span_start + span_duration - last_tick_offset);
  double final_progress = span_duration != 0 ? (final_span_end - final_span_start) / span_duration : 0;
  if (span_count % 2 == 0) final_progress = 1 - final_progress;
  push({SliderEvent::Kind::LastTick, final_span_end, final_progress});
  push({SliderEvent::Kind::Tail, start_time + total, static_cast<double>(span_count % 2)});
}

}  // namespace pp
