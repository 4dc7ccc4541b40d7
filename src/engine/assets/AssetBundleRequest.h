#pragma once
// The asynchronous requests of asset bundles. Both complete in the EarlyUpdate phase of the frame
// after the one in which they were made (never in the same frame, never later), so code that steps
// frames sees them finish deterministically. A request that fails still completes, with no result.
// Held by shared pointer: the engine keeps its reference until the request has completed, the
// caller as long as it likes.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class AssetBundle;

class AssetBundleCreateRequest : public AsyncOperation {
 public:
  explicit AssetBundleCreateRequest(std::string source) : m_source(std::move(source)) {}

  // Null until done, when the load failed, and once the bundle is unloaded.
  AssetBundle* GetAssetBundle() const;
  // Where the bundle comes from ("file '...' at offset N", "memory"), for messages.
  const std::string& GetSource() const { return m_source; }

  // For the producer: records the result (null for none) and completes.
  void Finish(AssetBundle* bundle);

 private:
  Ref<Object> m_bundle;
  std::string m_source;
};

class AssetBundleRequest : public AsyncOperation {
 public:
  // The first asset found; null until done, when none was found, or once it is destroyed.
  Object* GetAsset() const;
  template <class T>
  T* GetAsset() const {
    return dynamic_cast<T*>(GetAsset());
  }
  // Every asset found (a LoadAllAssetsAsync), the live ones.
  std::vector<Object*> GetAllAssets() const;

  // For the producer.
  void Finish(const std::vector<Object*>& assets);

 private:
  std::vector<Ref<Object>> m_assets;
};

}  // namespace engine
