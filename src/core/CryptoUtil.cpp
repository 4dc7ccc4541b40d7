/*
 * Computes MD5 text for strings and files, converts bytes to and from Base64, and reads a stream
 * into a caller's buffer. Encoding and decoding share one alphabet, from which the decode table is
 * built at compile time. Failures are reported by exceptions, and no state is kept between calls.
 */
#include "core/CryptoUtil.h"

#include <openssl/evp.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/Exceptions.h"
#include "core/MD5.h"

namespace kx {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[noreturn]] void ThrowBadBase64() {
  throw FormatException(
      "The input is not a valid Base-64 string as it contains a non-base 64 character, more than two padding "
      "characters, or an illegal character among the padding characters.");
}

constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  // Inverts the alphabet, so 'A' gives 0 and '/' gives 63. Every other byte keeps -1, '='
  // included, which is how the decoder recognises bad input.
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kDecode = MakeDecodeTable();

bool IsBase64Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Md5OfFile(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(file, ec)) throw IOException("Could not find file '" + file + "'.");
  // Some platforms let a directory be opened as a file and fail only on reading, so it is refused
  // beforehand.
  if (fs::is_directory(file, ec)) throw IOException("Access to the path '" + file + "' is denied.");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw IOException("Access to the path '" + file + "' is denied.");

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw InvalidOperationException("MD5 is not available.");
  char buffer[8192];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last read is usually short and sets the fail bit, yet its bytes still count: 10000 bytes
    // arrive as 8192 and then 1808.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end sets only the eof and fail bits; bad means a real read error, whose partial
  // digest must not be returned.
  if (in.bad()) throw IOException("Read error on '" + file + "'.");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);

  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace

std::string CryptoUtil::md5(std::optional<std::string_view> source) { return MD5::MD5UTF8String(source); }

std::string CryptoUtil::md5file(const std::string& file) {
  try {
    return Md5OfFile(file);  // the stream closes when it leaves scope, also on failure
  } catch (const std::exception& e) {
    // Callers see one exception type for each standard failure, with the cause kept in the text.
    throw Exception(std::string("md5file() fail, error:") + e.what());
  }
}

std::string CryptoUtil::Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups of four characters: 4 bytes give 6 / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The bytes 77, 97, 110 ("Man") form 24 bits that split into 19, 22, 5 and 46, giving "TWFu".
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits and '=' fills the group: "M" gives "TQ==" and "Ma" gives
    // "TWE=".
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<std::uint8_t> CryptoUtil::Base64Decode(std::string_view message) {
  std::string symbols;
  symbols.reserve(message.size());
  for (char c : message) {
    if (!IsBase64Space(c)) symbols += c;
  }
  if (symbols.size() % 4 != 0) throw FormatException("Invalid length for a Base-64 char array or string.");
  // Counting stops at three, which is enough to tell that there is too much padding.
  std::size_t padding = 0;
  while (padding < symbols.size() && padding < 3 && symbols[symbols.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) ThrowBadBase64();

  std::vector<std::uint8_t> out;
  out.reserve(symbols.size() / 4 * 3);
  const std::size_t dataEnd = symbols.size() - padding;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < dataEnd; ++i) {
    const std::int8_t v = kDecode[static_cast<unsigned char>(symbols[i])];
    if (v < 0) ThrowBadBase64();  // also a '=' before the end
    // acc holds only bits not yet written out. For "TQ==", 19 and then 16 make 1232 with 12 bits;
    // shifting right by 4 yields 77, and the 4 bits left over are dropped at the end.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

int CryptoUtil::ReadAllBytesFromStream(std::istream& stream, std::span<std::uint8_t> buffer) {
  constexpr std::size_t kRequest = 100;
  std::size_t offset = 0;
  for (;;) {
    // Every request needs 100 free bytes, even the final one that reads nothing. A 250-byte stream
    // read as 100, 100 and 50 therefore needs a buffer of 350. The subtraction cannot wrap, since
    // this check keeps offset within the buffer.
    if (buffer.size() - offset < kRequest) {
      throw ArgumentException(
          "Offset and length were out of bounds for the array or count is greater than the number of elements "
          "from index to the end of the source collection.");
    }
    // Straight to the stream's buffer, so every request reaches it, the last one included.
    std::streambuf* source = stream.rdbuf();
    const auto got = source ? static_cast<std::size_t>(source->sgetn(reinterpret_cast<char*>(buffer.data() + offset),
                                                                     static_cast<std::streamsize>(kRequest)))
                            : 0;
    if (got == 0) break;
    offset += got;
  }
  return static_cast<int>(offset);
}

}  // namespace kx
