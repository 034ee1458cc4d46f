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
      keep_top(section_peak_);
      total_ += section_peak_;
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

  // How many objects stand near the top, given the skill's difficulty: a weighted count of the
  // object strains against the top strain the skill would have were they all alike.
  double count_top_weighted(double difficulty) const {
    if (object_strains_.empty()) return 0;
    double consistent = difficulty / 10;
    if (consistent == 0) return static_cast<double>(object_strains_.size());
    double sum = 0;
    for (double s : object_strains_) sum += 1.1 / (1 + std::exp(-10 * (s / consistent - 0.88)));
    return sum;
  }

  // The highest peaks, highest first, zero sections left out. Past the first kTop the weights
  // of every sum below are under 0.9^1000 and no longer change a double.
  static constexpr std::size_t kTop = 1000;
  std::vector<double> top_peaks() const {
    std::vector<double> p = top_;
    if (section_peak_ > 0) p.insert(std::upper_bound(p.begin(), p.end(), section_peak_, std::greater<>()), section_peak_);
    return p;
  }
  double sum() const { return total_ + section_peak_; }

  // Weighted sum of the highest peaks; zero sections are left out. Runs once per step of a
  // gradual calculation, so it merges the section in progress without copying.
  double weighted_sum(double decay) const {
    double sum = 0, w = 1;
    bool current = section_peak_ > 0;
    for (double v : top_) {
      if (current && section_peak_ > v) {
        sum += section_peak_ * w;
        w *= decay;
        current = false;
      }
      sum += v * w;
      w *= decay;
    }
    if (current) sum += section_peak_ * w;
    return sum;
  }

 private:
  void keep_top(double v) {
    if (!(v > 0)) return;
    if (top_.size() == kTop && v <= top_.back()) return;
    top_.insert(std::upper_bound(top_.begin(), top_.end(), v, std::greater<>()), v);
    if (top_.size() > kTop) top_.pop_back();
  }

  double section_len_;
  std::vector<double> top_;
  double total_ = 0;
  double section_end_ = 0;
  double section_peak_ = 0;
  std::vector<double> peaks_;
  std::vector<double> object_strains_;
};

}  // namespace pp
