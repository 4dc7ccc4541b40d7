/*
 * Turns the bytes of a map into metadata and cells and back, with every number stored
 * little-endian. CheckHeader needs just the first HeaderSize bytes and the total length, so it can
 * run before the cells are read; Parse runs it on the whole buffer before it allocates or copies
 * cells. Encode applies the same CheckMetadata limits and writes the fields in the order
 * ReadMetadata takes them, so the two must change together.
 */
#include "native/rtsmap/MapFile.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace native::rtsmap {
namespace {

static_assert(sizeof(RtsMapMetadata) == MapFile::MetadataSize, "the metadata record is 28 bytes");
static_assert(sizeof(RtsMapPathNode) == 8, "a path node is 8 bytes");

// Assembled by shifts, so neither the host's byte order nor the alignment of p matters: 01 02 00
// 00 reads as 513.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::int32_t ReadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }
float ReadF32(const std::uint8_t* p) { return std::bit_cast<float>(ReadU32(p)); }

void WriteU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// p is the first byte after the magic and format version, with MetadataSize readable bytes behind
// it.
RtsMapMetadata ReadMetadata(const std::uint8_t* p) {
  RtsMapMetadata m;
  m.version = ReadI32(p);
  m.origin_x = ReadF32(p + 4);
  m.origin_y = ReadF32(p + 8);
  m.origin_z = ReadF32(p + 12);
  m.resolution = ReadF32(p + 16);
  m.width = ReadI32(p + 20);
  m.height = ReadI32(p + 24);
  return m;
}

// The shape rules beyond the lengths: positive edges within bounds, a finite positive resolution,
// finite origins, and a far corner that is finite too (no infinite world positions from a cell).
std::int32_t CheckMetadata(const RtsMapMetadata& m) {
  if (m.width <= 0 || m.height <= 0) return RTSMAP_WRONG_FORMAT;
  if (!std::isfinite(m.resolution) || !(m.resolution > 0.0f)) return RTSMAP_WRONG_FORMAT;
  if (!std::isfinite(m.origin_x) || !std::isfinite(m.origin_y) || !std::isfinite(m.origin_z)) return RTSMAP_WRONG_FORMAT;
  if (!std::isfinite(m.origin_x + m.resolution * static_cast<float>(m.width)) ||
      !std::isfinite(m.origin_z + m.resolution * static_cast<float>(m.height))) {
    return RTSMAP_WRONG_FORMAT;
  }
  // Being too big is reported apart from being malformed, so the shape rules come first. The
  // product is taken in 64 bits: 8192 x 512 is exactly MaxCells and passes, 8192 x 513 does not.
  if (m.width > MapFile::MaxEdge || m.height > MapFile::MaxEdge ||
      std::int64_t{m.width} * m.height > MapFile::MaxCells) {
    return RTSMAP_INSUFFICIENT_MEMORY;
  }
  return RTSMAP_NO_ERROR;
}

}  // namespace

std::int32_t MapFile::CheckHeader(std::span<const std::uint8_t> header, std::uint64_t size) {
  if (header.size() < HeaderSize || size < HeaderSize) return RTSMAP_WRONG_FORMAT;
  if (std::memcmp(header.data(), Magic, sizeof Magic) != 0) return RTSMAP_WRONG_FORMAT;
  if (ReadU32(header.data() + 4) != FormatVersion) return RTSMAP_WRONG_DATA_VERSION;
  const RtsMapMetadata m = ReadMetadata(header.data() + 8);
  if (const std::int32_t code = CheckMetadata(m); code != RTSMAP_NO_ERROR) return code;
  // Edges are bounded above, so this cannot overflow.
  const std::uint64_t cellBytes = static_cast<std::uint64_t>(m.width) * static_cast<std::uint64_t>(m.height) * 4;
  // The length must match exactly, so a 10 x 10 map is 36 + 400 = 436 bytes. The subtraction
  // cannot wrap because a size below HeaderSize was refused above.
  if (size - HeaderSize != cellBytes) return RTSMAP_WRONG_FORMAT;
  return RTSMAP_NO_ERROR;
}

std::int32_t MapFile::Parse(std::span<const std::uint8_t> bytes, MapFile& out) {
  if (const std::int32_t code = CheckHeader(bytes, bytes.size()); code != RTSMAP_NO_ERROR) return code;
  // Filled apart from out and moved at the end, so a failed check or allocation leaves out as it
  // was.
  MapFile made;
  made.metadata = ReadMetadata(bytes.data() + 8);
  const std::size_t count = static_cast<std::size_t>(made.metadata.width) * static_cast<std::size_t>(made.metadata.height);
  made.cells.resize(count);
  const std::uint8_t* p = bytes.data() + HeaderSize;
  for (std::size_t i = 0; i < count; ++i, p += 4) made.cells[i] = ReadI32(p);
  out = std::move(made);
  return RTSMAP_NO_ERROR;
}

std::vector<std::uint8_t> MapFile::Encode(const RtsMapMetadata& metadata, std::span<const std::int32_t> cells) {
  // Has to come before the count check, which converts both edges to unsigned and relies on them
  // being positive.
  if (CheckMetadata(metadata) != RTSMAP_NO_ERROR) throw std::invalid_argument("map metadata out of bounds");
  if (cells.size() != static_cast<std::size_t>(metadata.width) * static_cast<std::size_t>(metadata.height)) {
    throw std::invalid_argument("map cell count is not width x height");
  }
  std::vector<std::uint8_t> out;
  out.reserve(HeaderSize + cells.size() * 4);
  out.insert(out.end(), std::begin(Magic), std::end(Magic));
  WriteU32(out, FormatVersion);
  WriteU32(out, static_cast<std::uint32_t>(metadata.version));
  WriteU32(out, std::bit_cast<std::uint32_t>(metadata.origin_x));
  WriteU32(out, std::bit_cast<std::uint32_t>(metadata.origin_y));
  WriteU32(out, std::bit_cast<std::uint32_t>(metadata.origin_z));
  WriteU32(out, std::bit_cast<std::uint32_t>(metadata.resolution));
  WriteU32(out, static_cast<std::uint32_t>(metadata.width));
  WriteU32(out, static_cast<std::uint32_t>(metadata.height));
  for (std::int32_t c : cells) WriteU32(out, static_cast<std::uint32_t>(c));
  return out;
}

}  // namespace native::rtsmap
