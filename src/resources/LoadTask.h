#pragma once
// One asynchronous bundle read. A stored zip entry is read by the engine straight from the package
// file; a compressed one is inflated through the virtual file system into memory first (into one
// shared 1 MiB buffer when it fits, so routine reads allocate nothing) and handed to the engine,
// which copies what it needs before the call returns.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleRequest.h"

namespace kx {

class LoadTask {
 public:
  static constexpr std::int64_t BUFFER_SIZE = 1048576;
  // The shared read buffer, made on first use. Its bytes past the latest entry are left over from
  // earlier reads.
  static std::vector<std::uint8_t>& BUFFER();

  explicit LoadTask(std::string bundleName);

  // Starts the engine's request. False when the bundle cannot be read (logged); no request then.
  bool Start();

  const std::string& BundleName() const { return m_BundleName; }
  // The loaded bundle once the request is done; none before, and none when the engine made none.
  engine::AssetBundle* AssetBundle() const;
  // The request has finished, with or without a bundle.
  bool IsDone() const;

 private:
  std::string m_BundleName;
  std::shared_ptr<engine::AssetBundleCreateRequest> m_Request;
};

}  // namespace kx
