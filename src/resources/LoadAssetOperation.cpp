/*
 * Runs an asset load as a state machine advanced by polling Update: wait for the bundle, then for
 * the main asset, then, if asked, load the priority assets in three passes. StartPass begins a
 * pass and Finish ends the operation. The states are tested by separate ifs in order, so one
 * Update can go through several steps when requests are already done.
 */
#include "resources/LoadAssetOperation.h"

#include <exception>

#include "core/Logger.h"
#include "resources/PriorityAssetBase.h"
#include "resources/ResourceManager.h"

namespace kx {

LoadAssetOperation::LoadAssetOperation(engine::Object* asset) : LoadOperation({}, LoadState::AllDone) {
  m_Asset = asset;
}

// One name serves as both the bundle name and the asset name.
LoadAssetOperation::LoadAssetOperation(const std::string& name, const engine::AssetType& type)
    : LoadAssetOperation(name, name, type) {}

LoadAssetOperation::LoadAssetOperation(std::string bundleName, std::string assetName, const engine::AssetType& type)
    : LoadOperation(std::move(bundleName), LoadState::WaitAssetBundle), m_AssetName(std::move(assetName)), m_Type(type) {}

// Skips the main asset and runs just the priority passes on a bundle already loaded; with a null
// bundle it is finished at once.
LoadAssetOperation::LoadAssetOperation(std::shared_ptr<LoadedAssetBundle> bundle)
    : LoadOperation({}, LoadState::WaitPriority1Asset), m_Bundle(std::move(bundle)), m_LoadPriorityAssets(true) {
  if (!StartPass(LoadState::WaitPriority1Asset)) Finish();
}

bool LoadAssetOperation::StartPass(LoadState pass) {
  engine::AssetBundle* bundle = m_Bundle ? m_Bundle->Get() : nullptr;
  if (bundle == nullptr) return false;
  PriorityAssetBase::RegisterClasses();
  switch (pass) {
    case LoadState::WaitPriority1Asset:
      m_Request = bundle->LoadAllAssetsAsync(engine::AssetType::Of<Priority1Asset>());
      break;
    case LoadState::WaitPriority2Asset:
      m_Request = bundle->LoadAllAssetsAsync(engine::AssetType::Of<Priority2Asset>());
      break;
    default:
      m_Request = bundle->LoadAllAssetsAsync(engine::AssetType::Of<Priority3Asset>());
      break;
  }
  m_State = pass;
  return true;
}

void LoadAssetOperation::Finish() {
  // Gives up this operation's share of the bundle; m_Asset is kept for the caller.
  m_Bundle.reset();
  m_Request.reset();
  m_State = LoadState::AllDone;
}

bool LoadAssetOperation::Update() {
  bool ready = false;
  if (m_State == LoadState::WaitAssetBundle) {
    // Null leaves the state unchanged, so the next Update can ask again.
    m_Bundle = ResourceManager::GetLoadedAssetBundleWithDependencies(m_BundleName);
    if (m_Bundle) {
      try {
        m_Request = m_Bundle->Get()->LoadAssetAsync(m_AssetName, *m_Type);
        m_State = LoadState::WaitMainAsset;
      } catch (const std::exception& e) {
        // An empty asset name: the asset cannot be in the bundle.
        KX_LOGGER_EXCEPTION(e);
        Finish();
      }
    } else {
      FailIfBundleUnreadable();
    }
  }
  if (m_State == LoadState::WaitMainAsset && m_Request->IsDone()) {
    m_Asset = m_Request->GetAsset();
    if (m_LoadPriorityAssets) {
      if (!StartPass(LoadState::WaitPriority1Asset)) Finish();
      // Reports the main asset in this call only, while the passes go on.
      ready = true;
    } else {
      Finish();
    }
  }
  if (m_State == LoadState::WaitPriority1Asset && m_Request->IsDone()) {
    if (!StartPass(LoadState::WaitPriority2Asset)) Finish();
  }
  if (m_State == LoadState::WaitPriority2Asset && m_Request->IsDone()) {
    if (!StartPass(LoadState::WaitPriority3Asset)) Finish();
  }
  if (m_State == LoadState::WaitPriority3Asset && m_Request->IsDone()) {
    Finish();
  }
  // Once done, the result stays true on every call for as long as a callback is set.
  return ready || (m_State == LoadState::AllDone && HasCallback());
}

}  // namespace kx
