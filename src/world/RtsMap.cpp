/*
 * Wraps a native map handle in a shared object that closes it exactly once, and turns the
 * library's error codes into log lines. Both Open forms meet in Opened, which reads the header
 * right after opening. FindPath parks the caller's cost function in a static, because the library
 * takes a plain function pointer; CallCost is that pointer and forwards each cell to the static.
 */
#include "world/RtsMap.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "engine/core/Log.h"

namespace kx {

std::string RtsMapErrorName(RtsMapError error) {
  switch (error) {
    case RtsMapError::NoError: return "NoError";
    case RtsMapError::InvalidPath: return "InvalidPath";
    case RtsMapError::InsufficientMemory: return "InsufficientMemory";
    case RtsMapError::IOEroor: return "IOEroor";
    case RtsMapError::InvalidArgument: return "InvalidArgument";
    case RtsMapError::WrongFormat: return "WrongFormat";
    case RtsMapError::WrontDataVersion: return "WrontDataVersion";
    case RtsMapError::PathfindingFailed: return "PathfindingFailed";
    case RtsMapError::IncompletePath: return "IncompletePath";
    case RtsMapError::IterationOver: return "IterationOver";
  }
  return std::to_string(static_cast<std::int32_t>(error));
}

RtsMap::RtsMap(rtsmap_handle handle) : mapDataPtr(handle) {}

RtsMap::~RtsMap() { Release(false); }

std::shared_ptr<RtsMap> RtsMap::Opened(rtsmap_handle handle) {
  if (handle == 0) {
    // The last error is read before anything else calls the library, so it still belongs to the
    // failed open.
    engine::Log::Error("Failed to open map. " + RtsMapErrorName(RtsMapDLL::GetLastError()));
    return nullptr;
  }
  // The constructor is private, which rules out make_shared here.
  std::shared_ptr<RtsMap> map(new RtsMap(handle));
  RtsMapDLL::GetMetadata(handle, &map->metadata);
  return map;
}

std::shared_ptr<RtsMap> RtsMap::Open(std::span<const std::uint8_t> data) {
  // An empty array still has a place to point at, as the library wants a pointer.
  static const std::uint8_t kNothing = 0;
  return Opened(RtsMapDLL::OpenFromMemory(data.empty() ? &kNothing : data.data(), data.size()));
}

std::shared_ptr<RtsMap> RtsMap::Open(const std::string& path) { return Opened(RtsMapDLL::OpenFromFile(path.c_str())); }

void RtsMap::Dispose() { Release(true); }

// The disposed flag makes a second call do nothing, so the destructor may follow a Dispose. The
// destructor passes false and leaves the cost function alone, since that static is shared by all
// maps and may have been set through another one.
void RtsMap::Release(bool fromProgram) {
  if (disposed) return;
  // Not while a search calls it: the search puts the previous function back when it ends.
  if (fromProgram && s_searchDepth == 0) userDefinedGetCostFunc = nullptr;
  if (mapDataPtr != 0) RtsMapDLL::Close(mapDataPtr);
  mapDataPtr = 0;
  disposed = true;
}

RtsMapCell RtsMap::GetCell(std::int32_t xIndex, std::int32_t zIndex) {
  std::int32_t data = 0;
  const std::int32_t code = RtsMapDLL::GetCell(mapDataPtr, xIndex, zIndex, &data);
  // The code is only logged: the caller gets a cell either way, built from a value that starts at
  // 0.
  if (code != 0) engine::Log::Error(std::to_string(code));
  return RtsMapCell{data};
}

void RtsMap::SetCell(std::int32_t xIndex, std::int32_t zIndex, RtsMapCell cell) {
  const std::int32_t code = RtsMapDLL::SetCell(mapDataPtr, xIndex, zIndex, cell.data);
  if (code != 0) engine::Log::Error(std::to_string(code));
}

void RtsMap::ClearUserdata() {
  const std::int32_t code = RtsMapDLL::ClearAllUserdata(mapDataPtr);
  if (code != 0) engine::Log::Error(std::to_string(code));
}

std::int32_t RtsMap::CallCost(std::int32_t data) {
  // Nothing may unwind into the library: a failing cost function blocks the cell.
  try {
    // With no function set each cell costs 0, which means it must not be entered.
    return userDefinedGetCostFunc ? userDefinedGetCostFunc(RtsMapCell{data}) : 0;
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
    return 0;
  }
}

std::int32_t RtsMap::FindPath(std::int32_t srcX, std::int32_t srcZ, std::int32_t dstX, std::int32_t dstZ,
                              std::int32_t iterCount, RtsMapGetCostFunc getCostFunc,
                              std::span<RtsMapPathNode> result) {
  if (result.empty()) {
    engine::Log::Error("Result buffer is empty");
    return 0;
  }
  // A search started from a cost function is refused by the library, and the function of the
  // search under way (running at that moment) stays untouched.
  struct Depth {
    Depth() { ++s_searchDepth; }
    ~Depth() { --s_searchDepth; }
  };
  // The test comes before the counter goes up: an outer search sees 0 and installs its function, a
  // nested one sees 1 and leaves it. The function, with whatever it captured, stays stored after
  // the search returns, until a later outer search replaces it or a Dispose drops it.
  if (s_searchDepth == 0) userDefinedGetCostFunc = std::move(getCostFunc);
  const Depth depth;
  // The library counts in 32 bits, so a larger buffer is reported as INT32_MAX rather than a
  // wrapped number.
  const auto capacity = static_cast<std::int32_t>(std::min<std::size_t>(result.size(), INT32_MAX));
  return RtsMapDLL::FindPath(mapDataPtr, srcX, srcZ, dstX, dstZ, iterCount, &RtsMap::CallCost, result.data(),
                             &capacity);
}

void RtsMap::OnInitialize() {
  // Zeroed first, so no field of an earlier read remains if the library writes nothing.
  metadata = RtsMapMetadata{};
  RtsMapDLL::GetMetadata(mapDataPtr, &metadata);
}

}  // namespace kx
