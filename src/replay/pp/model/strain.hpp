// The section bookkeeping every strain skill shares: the peak strain of each fixed-length
// section of the map, kept as objects arrive one by one.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace pp {

class StrainPeaks {
 public:
  explicit StrainPeaks(double section_len) : section_len_(section_len) {}

  // `initial(time)` gives the strain a new section starts from; `value()` the object's strain.
  template <typename Initial, typename Value>
  double process(int index, double start_time, Initial&& initial, Value&& value) {
    if (index == 0) section_end_ = std::ceil(start_time / section_len_) * section_len_;
    while (start_time > section_end_) {
      peaks_.push_back(section_peak_);
      section_peak_ = initial(section_end_);
      section_end_ += section_len_;
    }
    double s = value();
    section_peak_ = std::max(s, section_peak_);
    object_strains_.push_back(s);
    return s;
  }

  // The finished sections' peaks and the one in progress.
  std::vector<double> peaks() const {
    std::vector<double> p = peaks_;
    p.push_back(section_peak_);
    return p;
  }
  const std::vector<double>& object_strains() const { return object_strains_; }

  // Weighted sum of the highest peaks; zero sections are left out.
  double weighted_sum(double decay) const {
    std::vector<double> p;
    p.reserve(peaks_.size() + 1);
    for (double v : peaks_)
      if (v > 0) p.push_back(v);
    if (section_peak_ > 0) p.push_back(section_peak_);
    std::sort(p.begin(), p.end(), std::greater<>());
    double sum = 0, w = 1;
    for (double v : p) {
      sum += v * w;
      w *= decay;
    }
    return sum;
  }

 private:
  double section_len_;
  double section_end_ = 0;
  double section_peak_ = 0;
  std::vector<double> peaks_;
  std::vector<double> object_strains_;
};

}  // namespace pp
