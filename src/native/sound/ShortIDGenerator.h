#pragma once
// Ids of sound-engine names (events, banks, states, switches, game parameters): the 32-bit FNV-1
// hash (multiply, then exclusive-or, per byte) of the UTF-8 bytes of the lower-cased name.

#include <cstdint>
#include <string_view>

namespace native::sound {

class ShortIDGenerator {
 public:
  static constexpr std::uint32_t s_prime32 = 16777619u;
  static constexpr std::uint32_t s_offsetBasis32 = 2166136261u;

  // The full 32-bit id, whatever HashSize is; the engine names its objects with it. Lower-casing
  // covers ASCII letters only: other bytes are hashed as they are.
  static std::uint32_t Hash32(std::string_view name) noexcept;

  // Hash32 xor-folded to HashSize bits: (hash >> HashSize) ^ (hash & mask); at 32 the hash itself.
  static std::uint32_t Compute(std::string_view name) noexcept;

  static std::uint8_t HashSize() noexcept;
  // Also sets the mask to 2^(size mod 32) - 1. Process-wide, like the ids it shapes; main thread.
  static void SetHashSize(std::uint8_t size) noexcept;
};

}  // namespace native::sound
