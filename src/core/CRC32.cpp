#include "core/CRC32.h"

#include <zlib.h>

#include "core/Exceptions.h"

namespace kx {

static_assert(sizeof(z_crc_t) == sizeof(std::uint32_t));

const std::uint32_t* const CRC32::crcTable = reinterpret_cast<const std::uint32_t*>(get_crc_table());

namespace {

// zlib conditions the value itself (complement before and after), so it takes and returns the
// finished checksum; the running value here is the unconditioned one.
std::uint32_t Feed(std::uint32_t running, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return running;  // zlib answers 0 for a null buffer, which would restart the sum
  return ~static_cast<std::uint32_t>(crc32_z(~running & 0xFFFFFFFFu, bytes, count));
}

}  // namespace

void CRC32::Update(std::span<const std::uint8_t> bytes, int count) {
  if (count < 1) return;
  const auto wanted = static_cast<std::size_t>(count);
  if (wanted > bytes.size()) {
    mHash = Feed(mHash, bytes.data(), bytes.size());
    throw IndexOutOfRangeException();
  }
  mHash = Feed(mHash, bytes.data(), wanted);
}

std::uint32_t CRC32::GetCRC32(std::span<const std::uint8_t> bytes) {
  CRC32 crc;
  crc.mHash = Feed(crc.mHash, bytes.data(), bytes.size());
  return crc.Final();
}

std::uint32_t CRC32::GetCRC32(std::istream& stream) {
  CRC32 crc;
  char buffer[4096];
  for (;;) {
    std::streambuf* source = stream.rdbuf();
    const auto got = source ? static_cast<std::size_t>(source->sgetn(buffer, sizeof buffer)) : 0;
    if (got == 0) break;
    crc.mHash = Feed(crc.mHash, reinterpret_cast<const std::uint8_t*>(buffer), got);
  }
  return crc.Final();
}

}  // namespace kx
