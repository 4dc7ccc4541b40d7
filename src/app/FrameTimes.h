#pragma once
// The time each frame's work took (the engine frame and the program's steps, not the pacing wait),
// summed up for the log when the program stops. Bounded whatever the run's length: a histogram of
// 0.1 ms buckets up to kRangeMs, and the worst frame kept exactly.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kxapp {

class FrameTimes {
 public:
  static constexpr double kBucketMs = 0.1;
  static constexpr double kRangeMs = 1000.0;

  void Add(double ms) {
    if (!(ms >= 0.0)) ms = 0.0;  // a clock that went back (or NaN) counts as no time
    ++m_count;
    m_sum += ms;
    m_worst = std::max(m_worst, ms);
    const auto bucket = static_cast<std::size_t>(std::min(ms, kRangeMs) / kBucketMs);
    ++m_buckets[std::min(bucket, m_buckets.size() - 1)];
  }

  std::int64_t Count() const { return m_count; }
  double MeanMs() const { return m_count > 0 ? m_sum / static_cast<double>(m_count) : 0.0; }
  double WorstMs() const { return m_worst; }
  // The upper edge of the bucket holding the frame at that fraction of the run (0.99: the 99th
  // percentile), never above the worst frame; 0 without frames.
  double PercentileMs(double fraction) const {
    if (m_count == 0) return 0.0;
    const auto rank = static_cast<std::int64_t>(fraction * static_cast<double>(m_count - 1)) + 1;
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < m_buckets.size(); ++i) {
      seen += m_buckets[i];
      if (seen < rank) continue;
      // The last bucket holds every frame past the range: only the worst frame bounds it.
      if (i + 1 == m_buckets.size()) return m_worst;
      return std::min(static_cast<double>(i + 1) * kBucketMs, m_worst);
    }
    return m_worst;
  }

 private:
  std::int64_t m_count = 0;
  double m_sum = 0.0;
  double m_worst = 0.0;
  std::array<std::int64_t, static_cast<std::size_t>(kRangeMs / kBucketMs) + 1> m_buckets{};
};

}  // namespace kxapp
