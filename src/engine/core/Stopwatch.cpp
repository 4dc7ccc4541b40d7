/*
 * Measures time as a banked total plus, while running, the span since the last start tick. Stop
 * banks that span, so a later Start continues the total, while Reset and Restart discard it.
 */
#include "engine/core/Stopwatch.h"

#include <chrono>
#include <utility>

namespace engine {

namespace {

std::function<std::int64_t()>& TickSource() {
  static std::function<std::int64_t()> source;
  return source;
}

}  // namespace

Stopwatch Stopwatch::StartNew() {
  Stopwatch watch;
  watch.Start();
  return watch;
}

void Stopwatch::Start() {
  // Moving the start tick of a running watch would lose the time since it.
  if (m_running) return;
  m_startTick = NowNanoseconds();
  m_running = true;
}

void Stopwatch::Stop() {
  if (!m_running) return;
  m_elapsed += NowNanoseconds() - m_startTick;
  m_running = false;
}

void Stopwatch::Reset() {
  m_elapsed = 0;
  m_running = false;
}

void Stopwatch::Restart() {
  m_elapsed = 0;
  m_startTick = NowNanoseconds();
  m_running = true;
}

std::int64_t Stopwatch::ElapsedNanoseconds() const {
  return m_running ? m_elapsed + (NowNanoseconds() - m_startTick) : m_elapsed;
}

// Integer division drops the fraction: 1,999,999 ns reads as 1 ms.
std::int64_t Stopwatch::ElapsedMilliseconds() const { return ElapsedNanoseconds() / 1'000'000; }

double Stopwatch::ElapsedSeconds() const { return static_cast<double>(ElapsedNanoseconds()) / 1e9; }

std::int64_t Stopwatch::NowNanoseconds() {
  // Shared by all watches; swapping it while one runs would subtract ticks of different clocks.
  const auto& source = TickSource();
  if (source) return source();
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void Stopwatch::SetTickSource(std::function<std::int64_t()> nanoseconds) {
  TickSource() = std::move(nanoseconds);
}

void Stopwatch::ResetTickSource() { TickSource() = nullptr; }

}  // namespace engine
