#pragma once
// The common part of the resource manager's asynchronous loads. An operation waits for its bundle
// (and the bundle's recorded dependencies) to be registered, then for the engine's asset or scene
// request, and optionally for the bundle's three priority-asset passes. The manager steps it once
// per frame and fires its callback within the frame's callback budget.
//
// Operations are held by shared pointer: the manager's lists and the caller share them. They are
// also enumerators for tasks: MoveNext answers true until the main asset (or the scene) is done, so
//   co_await op->Wait();
// inside an engine task resumes once IsMainAssetDone(). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Task.h"

namespace kx {

enum class LoadState : std::int32_t {
  WaitAssetBundle = 0,
  WaitMainAsset = 1,
  WaitPriority1Asset = 2,
  WaitPriority2Asset = 3,
  WaitPriority3Asset = 4,
  AllDone = 5,
};

class LoadOperation : public std::enable_shared_from_this<LoadOperation> {
 public:
  using Callback = std::function<void(engine::Object*)>;

  LoadOperation(const LoadOperation&) = delete;
  LoadOperation& operator=(const LoadOperation&) = delete;
  virtual ~LoadOperation() = default;

  // The enumerator: true while the main asset or the scene is not done yet.
  bool MoveNext() const { return m_State < LoadState::WaitPriority1Asset; }
  engine::Object* Current() const { return nullptr; }
  void Reset() {}

  // One step; true when the callback is due now.
  virtual bool Update() = 0;

  void SetCallback(Callback callback) { m_Callback = std::move(callback); }
  bool HasCallback() const { return static_cast<bool>(m_Callback); }
  // Calls the callback (when set) with the asset. The callback is forgotten before it runs, so one
  // that throws is never called again.
  void FireCallback();

  const std::string& BundleName() const { return m_BundleName; }
  LoadState State() const { return m_State; }
  bool IsMainAssetDone() const { return m_State > LoadState::WaitMainAsset; }
  bool IsAllDone() const { return m_State == LoadState::AllDone; }
  // The loaded asset; none until done, when the bundle lacks it, and for scenes.
  engine::Object* Asset() const { return m_Asset.Get(); }

  // Stop counting the bundle as in use (ResourceManager::UnloadAsyncLoadedBundle).
  void Unload();
  // ResourceManager::Preserve(BundleName()).
  void Preserve();

  // A wait for engine tasks: over once MoveNext() answers false. The operation must be held by a
  // shared pointer (all operations the manager makes are).
  engine::WaitWhile Wait();

 protected:
  LoadOperation(std::string bundleName, LoadState state) : m_BundleName(std::move(bundleName)), m_State(state) {}

  // Completes at once with no asset after a failed bundle read: logs the error naming the bundle.
  // True when the name's read has failed and the operation was completed.
  bool FailIfBundleUnreadable();

  std::string m_BundleName;
  engine::Ref<engine::Object> m_Asset;
  LoadState m_State;
  Callback m_Callback;
};

}  // namespace kx
