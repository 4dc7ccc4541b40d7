#pragma once

#include <cstdint>
#include <functional>

#include "engine/math/Vector2.h"

namespace engine {

// The one source of random numbers: a Mersenne twister seeded from the date on first use, or a fixed
// seed / a scripted sequence in tests. Main thread only.
class Random {
 public:
  static void SetSeed(std::uint32_t seed);
  // Tests: every draw takes the next 32 bits from this function; empty returns to the twister.
  static void SetSource(std::function<std::uint32_t()> source);
  // Back to a twister seeded from the date at its next use.
  static void ResetSource();

  static float Value();                              // in [0, 1], both ends included
  static int Range(int min, int maxExclusive);       // min when the range is empty
  static float Range(float min, float maxInclusive);
  // Uniform over the disc of radius 1 (edge included); always two draws.
  static Vector2 InsideUnitCircle();
  static std::uint32_t NextUInt();                   // the raw 32 bits
};

}  // namespace engine
