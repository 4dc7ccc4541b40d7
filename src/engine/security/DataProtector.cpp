/*
 * Gives the protector its text form on top of the byte calls a subclass supplies. Protect passes
 * the text's bytes to ProtectBytes and encodes the sealed result as Base64; Unprotect decodes
 * first and then calls UnprotectBytes, so malformed text raises CryptographicException before the
 * subclass sees it. Nothing here keeps state between calls.
 */
#include "engine/security/DataProtector.h"

#include "engine/core/Exceptions.h"

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The one or two bytes left over sit at the top of the 24 bits and the absent ones count as 0:
    // the single byte 0x4D gives "TQ==".
    const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

int DigitOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict: padded groups of four, nothing else; anything else is not sealed text.
std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) throw CryptographicException("Protected data: the text is not sealed data");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be padded. "TQ==" gives pad 2 and one byte; in "TQ=A" or an earlier
    // group pad stays 0, so '=' reaches DigitOf, gives -1 and throws.
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int d = k >= 4 - pad ? 0 : DigitOf(text[i + k]);
      if (d < 0) throw CryptographicException("Protected data: the text is not sealed data");
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace

std::string DataProtector::Protect(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return EncodeBase64(ProtectBytes({bytes, text.size()}));
}

std::string DataProtector::Unprotect(std::string_view sealedText) {
  const std::vector<std::uint8_t> plain = UnprotectBytes(DecodeBase64(sealedText));
  return {plain.begin(), plain.end()};
}

}  // namespace engine
