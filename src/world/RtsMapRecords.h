#pragma once
// The grid map's records as the system sees them: a cell's flags, the library's error codes and flag
// type, and the header and path-node records the library fills (the same layouts as its own).

#include <cstdint>
#include <functional>
#include <string>

#include "native/rtsmap/RtsMapApi.h"

namespace kx {

using RtsMapMetadata = ::RtsMapMetadata;  // 28 bytes: version, origin x/y/z, resolution, width, height
using RtsMapPathNode = ::RtsMapPathNode;  // 8 bytes: x, z

struct RtsMapCell {
  std::int32_t data = 0;

  // layer is a mask here.
  bool GetFlag(std::int32_t layer) const { return (data & layer) != 0; }
  // layer is a bit number here, taken modulo 32.
  void SetFlag(std::int32_t layer, bool flag) {
    const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(layer) & 31u);
    const auto value = static_cast<std::uint32_t>(data);
    data = static_cast<std::int32_t>(flag ? (value | bit) : (value & ~bit));
  }
};

enum class RtsMapError : std::int32_t {
  NoError = RTSMAP_NO_ERROR,
  InvalidPath = RTSMAP_INVALID_PATH,
  InsufficientMemory = RTSMAP_INSUFFICIENT_MEMORY,
  IOEroor = RTSMAP_IO_ERROR,
  InvalidArgument = RTSMAP_INVALID_ARGUMENT,
  WrongFormat = RTSMAP_WRONG_FORMAT,
  WrontDataVersion = RTSMAP_WRONG_DATA_VERSION,
  PathfindingFailed = RTSMAP_PATHFINDING_FAILED,
  IncompletePath = RTSMAP_INCOMPLETE_PATH,
  IterationOver = RTSMAP_ITERATION_OVER,
};

// The code's name as the log lines show it ("IOEroor"); a code outside the list shows its number.
std::string RtsMapErrorName(RtsMapError error);

enum class RtsMapFlag : std::uint8_t { False = 0, True = 1 };

// A cost function over a cell: 0 (or less) for a cell that must not be entered.
using RtsMapGetCostFunc = std::function<std::int32_t(RtsMapCell)>;

}  // namespace kx
