#pragma once
// Record signatures and fixed sizes of the zip format, shared by the writer and the reader.

#include <cstdint>

namespace native::zip {

inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

inline constexpr std::uint64_t kLocalSize = 30;    // local file header without name and extra field
inline constexpr std::uint64_t kCentralSize = 46;  // central directory entry without its texts
inline constexpr std::uint64_t kEndSize = 22;      // end of central directory without the comment
inline constexpr std::uint64_t kZip64LocatorSize = 20;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;

}  // namespace native::zip
