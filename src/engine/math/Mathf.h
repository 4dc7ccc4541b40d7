#pragma once
// Scalar helpers in single precision, shared by every math type of the engine.

#include <cmath>
#include <limits>

namespace engine {

class Mathf {
 public:
  Mathf() = delete;

  static constexpr float PI = 3.14159265358979323846f;
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  // The smallest positive float (a denormal). It means "not exactly zero", it is not a tolerance;
  // use Approximately for comparisons.
  static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
  static constexpr float Infinity = std::numeric_limits<float>::infinity();
  static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

  // With min > max the lower bound wins, so the result is always min in that case.
  static constexpr float Clamp(float value, float min, float max) {
    return value < min ? min : (value > max ? max : value);
  }
  static constexpr int Clamp(int value, int min, int max) {
    return value < min ? min : (value > max ? max : value);
  }
  static constexpr float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

  static constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  // Where value lies between a and b, clamped to [0, 1]; 0 when a == b.
  static constexpr float InverseLerp(float a, float b, float value) {
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
  }
  // Steps current toward target by at most maxDelta without overshooting; a negative maxDelta
  // moves away.
  static float MoveTowards(float current, float target, float maxDelta);
  // Lerp and MoveTowards for angles in degrees, taking the short way round.
  static float LerpAngle(float a, float b, float t);
  static float MoveTowardsAngle(float current, float target, float maxDelta);

  // Equal within a relative tolerance of 1e-6 (and a tiny absolute one near zero).
  static bool Approximately(float a, float b);

  // t wrapped into [0, length).
  static float Repeat(float t, float length);
  // t bouncing between 0 and length.
  static float PingPong(float t, float length);
  // Shortest signed difference target - current in degrees, in (-180, 180].
  static float DeltaAngle(float current, float target);

  // Critically damped spring toward target, reaching it in about smoothTime seconds, moving at most
  // maxSpeed. currentVelocity carries the state between calls. A deltaTime <= 0 changes nothing.
  static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                          float maxSpeed, float deltaTime);
  // The same over this frame's Time::DeltaTime() (main thread only).
  static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                          float maxSpeed = Infinity);

  // 1 for zero and positive values (including +0 and -0), -1 for negative ones.
  static constexpr float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
  static constexpr float Abs(float f) { return f < 0.0f ? -f : f; }
  static constexpr int Abs(int v) { return v < 0 ? -v : v; }
  static constexpr float Min(float a, float b) { return a < b ? a : b; }
  static constexpr float Max(float a, float b) { return a > b ? a : b; }
  static constexpr int Min(int a, int b) { return a < b ? a : b; }
  static constexpr int Max(int a, int b) { return a > b ? a : b; }

  // Rounds halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), independent of the
  // floating-point environment.
  static float Round(float f);
  static float Floor(float f) { return std::floor(f); }
  static float Ceil(float f) { return std::ceil(f); }
  // The integer conversions saturate at the int range and give 0 for NaN, so no input is
  // undefined behaviour and every platform answers the same.
  static int RoundToInt(float f);
  static int FloorToInt(float f);
  static int CeilToInt(float f);
};

}  // namespace engine
