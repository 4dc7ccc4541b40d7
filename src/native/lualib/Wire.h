#pragma once
// Protobuf wire-format primitives shared by pb.buffer, pb.slice and pb.conv: varints, zigzag and
// little-endian fixed-width values. Internal to the lualib modules.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace native::lualib::wire {

inline constexpr std::size_t kMaxVarintBytes = 10;

enum WireType : int { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kStartGroup = 3, kEndGroup = 4, kFixed32 = 5 };

inline constexpr std::uint32_t kMaxFieldNumber = (1u << 29) - 1;

inline std::uint64_t ZigZag64(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
inline std::int64_t UnZigZag64(std::uint64_t z) {
  return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
}
inline std::uint32_t ZigZag32(std::int32_t v) {
  return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
inline std::int32_t UnZigZag32(std::uint32_t z) {
  return static_cast<std::int32_t>((z >> 1) ^ (~(z & 1) + 1));
}

inline void AppendVarint(std::string& out, std::uint64_t v) {
  char bytes[kMaxVarintBytes];
  std::size_t n = 0;
  while (v >= 0x80) {
    bytes[n++] = static_cast<char>(static_cast<std::uint8_t>(v) | 0x80);
    v >>= 7;
  }
  bytes[n++] = static_cast<char>(v);
  out.append(bytes, n);
}

template <typename T>
void AppendLittleEndian(std::string& out, T v) {
  static_assert(std::is_unsigned_v<T>);
  char bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<char>(static_cast<std::uint8_t>(v >> (8 * i)));
  out.append(bytes, sizeof(T));
}

template <typename T>
T LoadLittleEndian(const unsigned char* p) {
  static_assert(std::is_unsigned_v<T>);
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
  return v;
}

// double -> float without undefined behaviour: values beyond the float range become infinities.
inline float ToFloat(double d) {
  if (d > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (d < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

enum class VarintResult { Ok, Truncated, TooLong };

// Reads a varint from [p, end); on Ok sets value and the bytes used. A varint of more than ten
// bytes is refused, and so are bits above 64 in the tenth (no writer produces them).
inline VarintResult ReadVarint(const unsigned char* p, const unsigned char* end, std::uint64_t& value,
                               std::size_t& used) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < kMaxVarintBytes; ++i) {
    if (p + i >= end) return VarintResult::Truncated;
    const std::uint8_t byte = p[i];
    if (i == kMaxVarintBytes - 1 && byte > 1) return VarintResult::TooLong;
    v |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) {
      value = v;
      used = i + 1;
      return VarintResult::Ok;
    }
  }
  return VarintResult::TooLong;
}

}  // namespace native::lualib::wire
