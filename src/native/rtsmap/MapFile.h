#pragma once
// The map file's bytes (docs/rtsmap-format.md): reading them with every length and bound checked,
// and writing them, for the tools and the tests.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "native/rtsmap/RtsMapApi.h"

namespace native::rtsmap {

struct MapFile {
  static constexpr std::uint8_t Magic[4] = {'K', 'X', 'M', 'P'};
  static constexpr std::uint32_t FormatVersion = 1;
  static constexpr std::size_t MetadataSize = 28;
  static constexpr std::size_t HeaderSize = 8 + MetadataSize;
  // What one map may hold: enough for any level, small enough that two copies of the cells and a
  // search's bookkeeping stay within a few hundred MiB whatever a file claims.
  static constexpr std::int32_t MaxEdge = 8192;
  static constexpr std::int64_t MaxCells = std::int64_t{1} << 22;

  RtsMapMetadata metadata{};
  std::vector<std::int32_t> cells;  // x + z * width

  // RTSMAP_NO_ERROR with `out` filled, or the error code with `out` left as it was.
  static std::int32_t Parse(std::span<const std::uint8_t> bytes, MapFile& out);
  // The code for a file whose header reads as given and whose length is `size`: lets a file be
  // refused before it is read whole.
  static std::int32_t CheckHeader(std::span<const std::uint8_t> header, std::uint64_t size);
  // The bytes of a map; throws std::invalid_argument when the metadata or the cell count is not
  // one Parse accepts.
  static std::vector<std::uint8_t> Encode(const RtsMapMetadata& metadata, std::span<const std::int32_t> cells);
};

}  // namespace native::rtsmap
