#pragma once
// The library's entry points under the names the system calls them by. They are linked in (the
// library's name is kept for the log and for a build that loads it apart).

#include <cstddef>
#include <cstdint>

#include "native/rtsmap/RtsMapApi.h"
#include "world/RtsMapRecords.h"

namespace kx {

class RtsMapDLL {
 public:
  static constexpr const char* RTSMAPDLL = "rtsmap";
  using RtsMapGetCostFunc = rtsmap_get_cost_func;  // the form the library calls: int data -> cost

  static rtsmap_handle OpenFromMemory(const std::uint8_t* data, std::size_t size) {
    return rtsmap_open_from_memory(data, size);
  }
  static rtsmap_handle OpenFromFile(const char* path) { return rtsmap_open_from_file(path); }
  static void Close(rtsmap_handle map) { rtsmap_close(map); }
  static std::int32_t GetMetadata(rtsmap_handle map, RtsMapMetadata* metadata) {
    return rtsmap_get_metadata(map, metadata);
  }
  static std::int32_t GetCell(rtsmap_handle map, std::int32_t x, std::int32_t z, std::int32_t* data) {
    return rtsmap_get_cell(map, x, z, data);
  }
  static std::int32_t SetCell(rtsmap_handle map, std::int32_t x, std::int32_t z, std::int32_t data) {
    return rtsmap_set_cell(map, x, z, data);
  }
  static std::int32_t ClearAllUserdata(rtsmap_handle map) { return rtsmap_clear_all_userdata(map); }
  static RtsMapError GetLastError() { return static_cast<RtsMapError>(rtsmap_get_last_error()); }
  static std::int32_t FindPath(rtsmap_handle map, std::int32_t srcX, std::int32_t srcZ, std::int32_t dstX,
                               std::int32_t dstZ, std::int32_t iterationCount, RtsMapGetCostFunc cost,
                               RtsMapPathNode* result, const std::int32_t* capacity) {
    return rtsmap_find_path(map, srcX, srcZ, dstX, dstZ, iterationCount, cost, result, capacity);
  }
  static std::int32_t CellQueryBit(std::int32_t cell, std::int32_t layer, RtsMapFlag* flag) {
    return rtsmap_cell_query_bit(cell, layer, reinterpret_cast<std::uint8_t*>(flag));
  }
  static std::int32_t CellSetBit(std::int32_t* cell, std::int32_t layer, RtsMapFlag flag) {
    return rtsmap_cell_set_bit(cell, layer, static_cast<std::uint8_t>(flag));
  }
};

}  // namespace kx
