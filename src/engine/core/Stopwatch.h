#pragma once

#include <cstdint>
#include <functional>

namespace engine {

// High-resolution stopwatch for profiling and time budgets. It is the only reader of the monotonic
// clock; frame time comes from the engine clock (Time) and dates from Date. Tests inject the ticks.
class Stopwatch {
 public:
  Stopwatch() = default;
  static Stopwatch StartNew();

  void Start();    // no effect while running
  void Stop();     // no effect while stopped; keeps the elapsed time
  void Reset();    // stops and clears the elapsed time
  void Restart();  // clears the elapsed time and starts

  bool IsRunning() const { return m_running; }
  std::int64_t ElapsedNanoseconds() const;
  std::int64_t ElapsedMilliseconds() const;  // whole milliseconds, truncated
  double ElapsedSeconds() const;

  // Current monotonic time in nanoseconds from the tick source.
  static std::int64_t NowNanoseconds();
  // Tests: replace the monotonic clock (nanoseconds); an empty function restores it.
  static void SetTickSource(std::function<std::int64_t()> nanoseconds);
  static void ResetTickSource();

 private:
  std::int64_t m_elapsed = 0;  // nanoseconds accumulated by finished runs
  std::int64_t m_startTick = 0;
  bool m_running = false;
};

}  // namespace engine
