#pragma once
// One open map of the grid map library: the handle, a copy of the header read when it opened, and
// the cell, user-data and path entries with their failures written to the engine log. Closing is
// explicit (Close, Dispose) or happens when the object goes.
//
// The cost function of the search under way is class-wide: the library calls one plain function
// back, which hands the cell to it. A cost function that starts another search is refused by the
// library (InvalidArgument) and the search under way keeps its own function. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Vector3.h"
#include "world/RtsMapDLL.h"
#include "world/RtsMapRecords.h"

namespace kx {

class RtsMap {
 public:
  ~RtsMap();
  RtsMap(const RtsMap&) = delete;
  RtsMap& operator=(const RtsMap&) = delete;

  // None (with the error line "Failed to open map. " and the error's name) when the library refuses.
  static std::shared_ptr<RtsMap> Open(std::span<const std::uint8_t> data);
  static std::shared_ptr<RtsMap> Open(const std::string& path);

  void Close() { Dispose(); }
  void Dispose();

  engine::Vector3 Origin() const { return {metadata.origin_x, metadata.origin_y, metadata.origin_z}; }
  float Resolution() const { return metadata.resolution; }
  std::int32_t Width() const { return metadata.width; }
  std::int32_t Height() const { return metadata.height; }
  bool Disposed() const { return disposed; }
  rtsmap_handle Handle() const { return mapDataPtr; }
  const RtsMapMetadata& Metadata() const { return metadata; }

  // A non-zero code from the library is written as an error line holding just the number.
  RtsMapCell GetCell(std::int32_t xIndex, std::int32_t zIndex);
  void SetCell(std::int32_t xIndex, std::int32_t zIndex, RtsMapCell cell);
  void ClearUserdata();

  // The library's node count (see rtsmap_find_path); 0 with "Result buffer is empty" for an empty
  // buffer.
  std::int32_t FindPath(std::int32_t srcX, std::int32_t srcZ, std::int32_t dstX, std::int32_t dstZ,
                        std::int32_t iterCount, RtsMapGetCostFunc getCostFunc, std::span<RtsMapPathNode> result);

  RtsMapError GetLastError() const { return RtsMapDLL::GetLastError(); }
  void OnInitialize();

  static const RtsMapGetCostFunc& UserDefinedGetCostFunc() { return userDefinedGetCostFunc; }

 private:
  explicit RtsMap(rtsmap_handle handle);
  static std::shared_ptr<RtsMap> Opened(rtsmap_handle handle);
  static std::int32_t CallCost(std::int32_t data);
  void Release(bool fromProgram);

  rtsmap_handle mapDataPtr = 0;
  RtsMapMetadata metadata{};
  bool disposed = false;

  static inline RtsMapGetCostFunc userDefinedGetCostFunc;
  // Set while a search runs: the function it calls must not be replaced or destroyed under it.
  static inline int s_searchDepth = 0;
};

}  // namespace kx
