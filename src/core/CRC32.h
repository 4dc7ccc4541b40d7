#pragma once
// The standard CRC-32 (reflected polynomial 0xEDB88320, the checksum of zlib, gzip and PNG), over
// an array, a stream or fed in pieces. One instance must not be updated from two threads at once.

#include <cstdint>
#include <istream>
#include <span>

namespace kx {

class CRC32 {
 public:
  // zlib's table: 256 entries of the reflected polynomial.
  static const std::uint32_t* const crcTable;

  CRC32() = default;

  void Reset() { mHash = 0xFFFFFFFFu; }
  // Feeds the first count bytes; count below 1 feeds nothing. A count beyond the array feeds the
  // whole array and then throws IndexOutOfRangeException, as a byte-by-byte loop would.
  void Update(std::span<const std::uint8_t> bytes, int count);
  // The complement of the running value; the state is left as it is.
  std::uint32_t Final() const { return ~mHash; }

  static std::uint32_t GetCRC32(std::span<const std::uint8_t> bytes);
  // Reads the stream's buffer from its current position in reads of up to 4096 bytes until a read
  // returns nothing.
  static std::uint32_t GetCRC32(std::istream& stream);

 private:
  std::uint32_t mHash = 0xFFFFFFFFu;
};

}  // namespace kx
