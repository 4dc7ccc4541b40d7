#include "resources/LoadOperation.h"

#include "core/Logger.h"
#include "resources/ResourceManager.h"

namespace kx {

void LoadOperation::FireCallback() {
  if (!m_Callback) return;
  Callback callback = std::move(m_Callback);
  m_Callback = nullptr;
  callback(m_Asset.Get());
}

void LoadOperation::Unload() { ResourceManager::UnloadAsyncLoadedBundle(this); }

void LoadOperation::Preserve() { ResourceManager::Preserve(m_BundleName); }

engine::WaitWhile LoadOperation::Wait() {
  std::shared_ptr<LoadOperation> self = shared_from_this();
  return engine::WaitWhile([self] { return self->MoveNext(); });
}

bool LoadOperation::FailIfBundleUnreadable() {
  if (!ResourceManager::IsBundleReadFailed(m_BundleName)) return false;
  // An operation whose bundle cannot be had must still finish, or whoever waits for it waits forever.
  KX_LOGGER_ERROR("[Async]" + m_BundleName + " failed to load, the operation completes with none");
  m_Asset.Reset();
  m_State = LoadState::AllDone;
  return true;
}

}  // namespace kx
