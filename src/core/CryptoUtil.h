#pragma once
// Digests, Base64 and a stream-reading loop used by the launch code.

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class CryptoUtil {
 public:
  // Same as MD5::MD5UTF8String.
  static std::string md5(std::optional<std::string_view> source);
  // MD5 of a whole file as lower-case hexadecimal; any failure throws Exception with the message
  // "md5file() fail, error:" followed by the cause.
  static std::string md5file(const std::string& file);
  // Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
  static std::string Base64Encode(std::span<const std::uint8_t> bytes);
  // White space (space, tab, CR, LF) is skipped; anything else that is not Base64 throws
  // FormatException.
  static std::vector<std::uint8_t> Base64Decode(std::string_view message);
  // Asks the stream's buffer for 100 bytes at the running offset until a request returns nothing;
  // returns the total.
  // Each request needs 100 bytes of room in the buffer, else ArgumentException.
  static int ReadAllBytesFromStream(std::istream& stream, std::span<std::uint8_t> buffer);
};

}  // namespace kx
