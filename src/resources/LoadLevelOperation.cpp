/*
 * Carries a scene load from waiting for the bundle, through the engine's scene operation, to done.
 * Update polls without blocking and moves the state only forward. A bundle with no scene, a
 * damaged scene, an exception from the scene loader or a failed bundle read each end in AllDone
 * too, so a waiter is released either way.
 */
#include "resources/LoadLevelOperation.h"

#include <exception>
#include <vector>

#include "core/Logger.h"
#include "engine/assets/SceneManager.h"
#include "resources/ResourceManager.h"

namespace kx {

// Starts past the bundle step with an empty name, so Update never looks up a bundle; a null
// request completes on the first Update.
LoadLevelOperation::LoadLevelOperation(engine::AsyncOperation* request)
    : LoadOperation({}, LoadState::WaitMainAsset), m_Request(request) {}

LoadLevelOperation::LoadLevelOperation(std::string name, bool isAdditive)
    : LoadOperation(std::move(name), LoadState::WaitAssetBundle), m_IsAdditive(isAdditive) {}

// Stays 0 while the bundle is awaited. AllDone is tested first because Update drops the request on
// completion, and failed loads report 1 as well.
float LoadLevelOperation::progress() const {
  if (m_State == LoadState::AllDone) return 1.0f;
  if (m_Request != nullptr) return m_Request->Progress();
  return 0.0f;
}

bool LoadLevelOperation::Update() {
  if (m_State == LoadState::WaitAssetBundle) {
    if (std::shared_ptr<LoadedAssetBundle> bundle = ResourceManager::GetLoadedAssetBundleWithDependencies(m_BundleName)) {
      const std::vector<std::string> scenes = bundle->Get()->GetAllScenePaths();
      if (scenes.empty()) {
        // Nothing to load: finish rather than leave the level switch polling forever.
        KX_LOGGER_ERROR("[Async]" + m_BundleName + " holds no scene");
        m_State = LoadState::AllDone;
        return true;
      }
      // The engine would load a damaged scene as an empty one: that is a level that cannot load.
      if (const std::string damage = bundle->Get()->SceneDamage(scenes.front()); !damage.empty()) {
        KX_LOGGER_ERROR("[Async]" + m_BundleName + " holds a damaged scene '" + scenes.front() + "': " + damage);
        m_State = LoadState::AllDone;
        return true;
      }
      try {
        m_Request = engine::SceneManager::LoadSceneAsync(
            scenes.front(), m_IsAdditive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single);
      } catch (const std::exception& e) {
        KX_LOGGER_EXCEPTION(e);
        m_State = LoadState::AllDone;
        return true;
      }
      // There is no return here: the check below runs in the same Update, so a request that is
      // already done completes at once.
      m_State = LoadState::WaitMainAsset;
    } else if (FailIfBundleUnreadable()) {
      return true;
    }
  }
  if (m_State == LoadState::WaitMainAsset) {
    if (m_Request == nullptr || m_Request->IsDone()) {
      m_Request = nullptr;
      m_State = LoadState::AllDone;
      return true;
    }
  }
  // Also reached on calls after AllDone, so Update answers true only once.
  return false;
}

}  // namespace kx
