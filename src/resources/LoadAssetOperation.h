#pragma once
// An asynchronous asset load, or the priority passes of a synchronous one. Once the bundle and its
// recorded dependencies are registered it asks the engine for the asset; with priority assets it
// then loads every asset of the kinds Priority1Asset, Priority2Asset and Priority3Asset, one kind
// after the other. The callback runs once: with the main asset as soon as that is loaded, or (the
// priority-pass operation of a synchronous load) with no asset after the third pass.

#include <memory>
#include <optional>
#include <string>

#include "engine/assets/AssetBundleRequest.h"
#include "engine/assets/AssetType.h"
#include "resources/LoadOperation.h"
#include "resources/LoadedAssetBundle.h"

namespace kx {

class LoadAssetOperation : public LoadOperation {
 public:
  // Already finished with this asset; no bundle name.
  explicit LoadAssetOperation(engine::Object* asset);
  // The one-path form: the bundle and the asset share the name.
  LoadAssetOperation(const std::string& name, const engine::AssetType& type);
  LoadAssetOperation(std::string bundleName, std::string assetName, const engine::AssetType& type);
  // The priority passes over a registered bundle: the first pass starts at once.
  explicit LoadAssetOperation(std::shared_ptr<LoadedAssetBundle> bundle);

  void SetLoadPriorityAssets(bool load) { m_LoadPriorityAssets = load; }
  bool GetLoadPriorityAssets() const { return m_LoadPriorityAssets; }
  const std::string& AssetName() const { return m_AssetName; }

  template <class T>
  T* GetAsset() const {
    return dynamic_cast<T*>(Asset());
  }

  bool Update() override;

 private:
  // Starts the pass of one priority kind; false when the bundle is gone.
  bool StartPass(LoadState pass);
  void Finish();

  std::shared_ptr<engine::AssetBundleRequest> m_Request;
  std::string m_AssetName;
  std::optional<engine::AssetType> m_Type;
  std::shared_ptr<LoadedAssetBundle> m_Bundle;
  bool m_LoadPriorityAssets = false;
};

}  // namespace kx
