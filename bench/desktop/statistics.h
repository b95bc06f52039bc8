// Medians and 99th percentiles of a set of measurements.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace zubit {

// Sorts a copy of the measurements and picks values out by rank, so the median is never an average
// of two.
struct Summary {
  double median = 0;
  double p99 = 0;
  double min = 0;
  double max = 0;
  // At 0, the other fields are placeholders, not measurements.
  size_t count = 0;
};

// Nearest-rank percentiles.
inline Summary Summarise(std::vector<double> values) {
  Summary summary;
  if (values.empty()) return summary;
  std::sort(values.begin(), values.end());
  auto rank = [&values](double fraction) {
    // Ranks count from 1: of 60 values, 0.99 gives ceil(59.4) = 60, the largest.
    const size_t index = static_cast<size_t>(
        std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(index, 1, values.size()) - 1];
  };
  summary.median = rank(0.5);
  summary.p99 = rank(0.99);
  summary.min = values.front();
  summary.max = values.back();
  summary.count = values.size();
  return summary;
}

}  // namespace zubit
