/*
 * Turns a stream of 32-bit draws into floats, integers and points. NextUInt is the single point
 * where bits enter, and the other generators derive from it, so a seed or scripted source fixes
 * all their results. A scripted source takes precedence over the twister.
 */
#include "engine/core/Random.h"

#include <cmath>
#include <optional>
#include <random>
#include <utility>

#include "engine/core/Date.h"

namespace engine {

namespace {

struct State {
  std::optional<std::mt19937> twister;
  std::function<std::uint32_t()> source;
};

State& GetState() {
  static State state;
  return state;
}

}  // namespace

void Random::SetSeed(std::uint32_t seed) {
  auto& state = GetState();
  // Without this, a source still in place would hide the new seed.
  state.source = nullptr;
  state.twister.emplace(seed);
}

void Random::SetSource(std::function<std::uint32_t()> source) { GetState().source = std::move(source); }

void Random::ResetSource() {
  auto& state = GetState();
  state.source = nullptr;
  state.twister.reset();
}

std::uint32_t Random::NextUInt() {
  auto& state = GetState();
  if (state.source) return state.source();
  if (!state.twister) {
    const auto now = static_cast<std::uint64_t>(Date::UnixMillisecondsNow());
    // Folds the upper half of the 64-bit time into the lower, so both affect the seed.
    state.twister.emplace(static_cast<std::uint32_t>(now ^ (now >> 32)));
  }
  return static_cast<std::uint32_t>((*state.twister)());
}

float Random::Value() {
  return static_cast<float>(static_cast<double>(NextUInt()) / 4294967295.0);
}

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // Multiply-and-reject: an unbiased pick that needs one draw almost always.
  const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - min);
  // The high 32 bits are the pick, the low 32 decide rejection. For Range(1, 4), span is 3 and
  // draw 0x80000000 gives 0x180000000: high part 1, result 2. The threshold is 2^32 mod 3 = 1, so
  // only draw 0 is rejected.
  std::uint64_t product = static_cast<std::uint64_t>(NextUInt()) * span;
  auto low = static_cast<std::uint32_t>(product);
  if (low < span) {
    const std::uint32_t threshold = (0u - span) % span;
    while (low < threshold) {
      product = static_cast<std::uint64_t>(NextUInt()) * span;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(product >> 32));
}

float Random::Range(float min, float maxInclusive) { return min + (maxInclusive - min) * Value(); }

// The square root evens out the area: a draw of 0.25 gives radius 0.5, which encloses a quarter of
// the disc.
Vector2 Random::InsideUnitCircle() {
  // Polar form rather than rejection: a fixed number of draws, so a scripted source cannot loop it.
  const float radius = std::sqrt(Value());
  const float angle = Value() * 6.28318530717958647692f;
  return {radius * std::cos(angle), radius * std::sin(angle)};
}

}  // namespace engine
