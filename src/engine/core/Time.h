#pragma once
// The engine clock. Every duration in kxrt comes from here, never from the system clock, so tests and
// the headless client step time exactly. Main thread only.

namespace engine {

class Time {
 public:
  // Seconds of the current frame, multiplied by the time scale in force when the frame began.
  static float DeltaTime();
  static float UnscaledDeltaTime();
  // Exponential smoothing of DeltaTime (0.8 of the previous value, 0.2 of the new); the first frame
  // takes DeltaTime as it is.
  static float SmoothDeltaTime();

  static float TimeScale();
  // Throws ArgumentException for a negative (or NaN) scale. Takes effect from the next frame.
  static void SetTimeScale(float scale);

  // Frames begun since start-up (or Reset): 0 before the first frame, 1 during it.
  static int FrameCount();
  static double GetTime();       // scaled seconds since start-up
  static double UnscaledTime();  // unscaled seconds since start-up
  // The sum of the unscaled frame times, not the wall clock, so it is deterministic.
  static double RealtimeSinceStartup();

  // Called by Engine::RunFrame first thing. Throws ArgumentException for a negative (or NaN) step.
  static void BeginFrame(float unscaledDt);
  // Zeroes every value and sets the time scale back to 1 (Engine::Reset).
  static void Reset();
};

}  // namespace engine
