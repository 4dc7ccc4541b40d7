#pragma once
// What the update tells its listener (the launcher), in slot order. The listener also implements
// MainPkgUpdater::Listener for the main packages.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Task.h"
#include "launch/ResPkg.h"

namespace kx {

enum class UpdateError { NetworkError = 0, FileWriteError = 1 };

class IUpdateListener {
 public:
  virtual ~IUpdateListener() = default;
  virtual void OnCheckPatches() = 0;
  virtual void OnCheckPatchesError(const std::string& error) = 0;
  virtual void OnUpdateLocalResVersion(std::int32_t version) = 0;
  virtual void OnUpdateMaxResVersion(std::int32_t version) = 0;
  // The update runs the answered task to its end before it fetches anything.
  virtual engine::Task OnShouldStartDownload(std::int64_t totalBytes) = 0;
  virtual void OnMainPkgStartUpdate() = 0;
  virtual void OnMainPkgCompleteUpdate() = 0;
  virtual void OnNoPatch() = 0;
  virtual void OnPatchDownloadStart(const std::string& patch, const std::string& url) = 0;
  virtual void OnPatchDownloadFromBreakPoint(const std::string& patch, std::int64_t startBytes) = 0;
  virtual void OnPatchDownloadProgress(const std::string& patch, std::int64_t curBytes, std::int64_t totalBytes,
                                       std::int64_t speed) = 0;
  virtual void OnPatchDownloadError(const std::string& patch, UpdateError error, const std::string& errorDesc) = 0;
  virtual void OnPatchDownloadFinish(const std::string& patch, std::uint32_t size) = 0;
  virtual void OnPatchCrcInvalid(const std::string& patch, std::uint32_t crc) = 0;
  virtual void OnPatchCrcFinish(const std::string& patch) = 0;
  virtual void OnPatchUpdateSuccess(const std::vector<ResPkgPtr>& pathes) = 0;
  virtual void OnUpdateStop() = 0;
};

}  // namespace kx
