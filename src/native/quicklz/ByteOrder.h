#pragma once
// Little-endian loads and stores of the block format, unaligned, on any host byte order.
// Internal to the quicklz module.

#include <bit>
#include <cstdint>
#include <cstring>

namespace native::quicklz {

inline std::uint32_t Load32(const std::uint8_t* p) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  }
}

inline void Store32(std::uint8_t* p, std::uint32_t v) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
  }
}

// The level-1 hash of a 24-bit value (3 bytes, the first lowest): its low 12 bits XOR its high 12.
inline std::uint32_t Hash24(std::uint32_t x) noexcept { return (x ^ (x >> 12)) & 0xFFF; }

// The level-1 hash of the 3 bytes at p. Byte loads on purpose: the decoder hashes bytes it has
// just written, and a wider load spanning two earlier stores would stall.
inline std::uint32_t Hash3(const std::uint8_t* p) noexcept {
  return Hash24(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
}

}  // namespace native::quicklz
