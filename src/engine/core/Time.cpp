/*
 * Keeps the frame clock in one static Clock that BeginFrame advances once per call and the getters
 * just read, so values hold still between calls.
 */
#include "engine/core/Time.h"

#include <cmath>

#include "engine/core/Exceptions.h"

namespace engine {
namespace {

struct Clock {
  float delta = 0.0f;
  float unscaledDelta = 0.0f;
  float smoothDelta = 0.0f;
  float scale = 1.0f;
  int frameCount = 0;
  double time = 0.0;
  double unscaledTime = 0.0;
  double realtime = 0.0;
};

Clock& State() {
  static Clock clock;
  return clock;
}

}  // namespace

float Time::DeltaTime() { return State().delta; }
float Time::UnscaledDeltaTime() { return State().unscaledDelta; }
float Time::SmoothDeltaTime() { return State().smoothDelta; }
float Time::TimeScale() { return State().scale; }

void Time::SetTimeScale(float scale) {
  // !(>= 0) also rejects NaN.
  if (!(scale >= 0.0f)) throw ArgumentException("Time scale must not be negative.", "scale");
  State().scale = scale;
}

int Time::FrameCount() { return State().frameCount; }
double Time::GetTime() { return State().time; }
double Time::UnscaledTime() { return State().unscaledTime; }
double Time::RealtimeSinceStartup() { return State().realtime; }

void Time::BeginFrame(float unscaledDt) {
  // Checked before anything changes, so a rejected frame time, NaN included, leaves the clock as
  // it was.
  if (!(unscaledDt >= 0.0f)) throw ArgumentException("Frame time must not be negative.", "unscaledDt");
  Clock& c = State();
  ++c.frameCount;
  c.unscaledDelta = unscaledDt;
  // The scale is read here, so a change made during a frame first shows in the next one.
  c.delta = unscaledDt * c.scale;
  // The first frame seeds the average; later, a smooth 0.010 and a delta of 0.020 give 0.008 +
  // 0.004 = 0.012.
  c.smoothDelta = c.frameCount == 1 ? c.delta : 0.8f * c.smoothDelta + 0.2f * c.delta;
  c.time += c.delta;
  c.unscaledTime += unscaledDt;
  c.realtime += unscaledDt;
}

// Also returns the scale to 1.
void Time::Reset() { State() = Clock{}; }

}  // namespace engine
