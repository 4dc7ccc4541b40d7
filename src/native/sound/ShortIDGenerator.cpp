/*
 * Hashes names into 32-bit ids and can fold them shorter: SetHashSize sets the process-wide width
 * and mask that Compute reads, while Hash32 depends on neither.
 */
#include "native/sound/ShortIDGenerator.h"

namespace native::sound {

namespace {
std::uint8_t g_hashSize = 32;
std::uint32_t g_mask = 0;
}  // namespace

std::uint32_t ShortIDGenerator::Hash32(std::string_view name) noexcept {
  std::uint32_t hash = s_offsetBasis32;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
    hash *= s_prime32;
    hash ^= byte;
  }
  return hash;
}

std::uint32_t ShortIDGenerator::Compute(std::string_view name) noexcept {
  const std::uint32_t hash = Hash32(name);
  if (g_hashSize == 32) return hash;
  // A shift by 32 or more is undefined; sizes above 32 fold nothing away.
  const std::uint32_t high = g_hashSize < 32 ? hash >> g_hashSize : 0u;
  return high ^ (hash & g_mask);
}

std::uint8_t ShortIDGenerator::HashSize() noexcept { return g_hashSize; }

void ShortIDGenerator::SetHashSize(std::uint8_t size) noexcept {
  g_hashSize = size;
  // At size 30 the mask is 2^30 - 1, so Compute xors the top 2 bits of the hash into the low 30;
  // at 32 it is 0, which Compute does not read.
  g_mask = static_cast<std::uint32_t>((std::uint64_t{1} << (size % 32)) - 1);
}

}  // namespace native::sound
