#include "net/SceneManager.h"

#include <exception>
#include <memory>

#include "core/GameEventManager.h"
#include "core/SingletonRegistry.h"
#include "engine/render/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/assets/SceneManager.h"
#include "launch/AppRepair.h"
#include "launch/DefaultStartup.h"
#include "net/NetworkManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaLauncher.h"
#include "script/LuaManager.h"

namespace kx {

namespace {

constexpr const char* kLogPrefix = "~~~~~~~~~~~~~~~~~~LoadSceneCoroutine  ";

void ResetActions() {
  SceneManager::SetSwitchSceneAction({});
  SceneManager::SetExitSceneAction({});
  SceneManager::SetEnterSceneAction({});
  SceneManager::SetProgressSceneAction({});
  SceneManager::SetLeaveSceneAction({});
  SceneManager::SetPauseSceneAction({});
  SceneManager::SetLoadSceneFailedAction({});
  SceneManager::SetLevelLoader({});
}

[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&ResetActions), true);

// Whether the engine loaded a scene in place of the open ones while it is alive. A level operation
// reports an unreadable bundle (or one without scenes) only by completing, so this is how the load
// task tells a level that arrived from one that did not.
class SceneLoadWatch {
 public:
  SceneLoadWatch() : m_loaded(std::make_shared<bool>(false)) {
    m_id = engine::SceneManager::AddSceneLoadedCallback([loaded = m_loaded](engine::Scene, engine::LoadSceneMode mode) {
      if (mode == engine::LoadSceneMode::Single) *loaded = true;
    });
  }
  ~SceneLoadWatch() { engine::SceneManager::RemoveSceneLoadedCallback(m_id); }
  SceneLoadWatch(const SceneLoadWatch&) = delete;
  SceneLoadWatch& operator=(const SceneLoadWatch&) = delete;

  bool Loaded() const { return *m_loaded; }

 private:
  std::shared_ptr<bool> m_loaded;
  int m_id = 0;
};

// Switches event firing back on when a load task ends without reaching its own switch-on: a script
// action that raises ends the task, and firing left off would hold every server message for ever.
class FiringHold {
 public:
  FiringHold() { GameEventManager::SetEnableEventFiring(false); }
  ~FiringHold() {
    if (m_held) GameEventManager::SetEnableEventFiring(true);
  }
  FiringHold(const FiringHold&) = delete;
  FiringHold& operator=(const FiringHold&) = delete;

  void Release() {
    m_held = false;
    GameEventManager::SetEnableEventFiring(true);
  }

 private:
  bool m_held = true;
};

}  // namespace

void SceneManager::InitManager() { bFirst = true; }

std::string SceneManager::LevelPath(const std::string& name) {
  return std::string(LevelFolder) + name + "." + engine::SceneManager::SceneFileExtension;
}

std::int32_t SceneManager::ProgressPercent(float progress) { return static_cast<std::int32_t>(progress * 100.0f); }

void SceneManager::SetLevelLoader(LevelLoader loader) { s_levelLoader = std::move(loader); }

void SceneManager::LoadLevel(std::int32_t sceneID) {
  const ScriptFunction action = GetSwitchSceneAction();
  if (action.IsEmpty()) {
    engine::Log::Info(std::string(kLogPrefix) + "SwitchSceneAction = null " + std::to_string(sceneID));
    return;
  }
  action.Call<void>(sceneID);
}

void SceneManager::LoadLevel(const std::string& sceneAssetName) {
  SceneManager* manager = Instance();
  if (manager == nullptr) return;  // the application is quitting
  manager->StartCoroutine(manager->LoadSceneCoroutine(sceneAssetName));
}

void SceneManager::LeaveLevel() {
  const ScriptFunction action = GetLeaveSceneAction();
  if (!action.IsEmpty()) action.Call<void>();
}

void SceneManager::LoadLevelReset(const std::string& sceneAssetName, bool isDeletePkg) {
  SceneManager* manager = Instance();
  if (manager == nullptr) return;
  manager->StartCoroutine(manager->LoadSceneResetCoroutine(sceneAssetName, isDeletePkg));
}

void SceneManager::SocketError(const std::string& err_msg) {
  if (!CheckCurScene(LauncherSceneName)) return;
  engine::Camera* camera = engine::Camera::GetMain();
  if (camera == nullptr) return;
  if (DefaultStartup* startup = camera->GetGameObject()->GetComponent<DefaultStartup>()) {
    startup->ShowSocketError(err_msg);
  }
}

bool SceneManager::CheckCurScene(const std::string& scene_name) {
  return engine::SceneManager::GetActiveScene().GetName() == scene_name;
}

void SceneManager::OnApplicationPause(bool pause) {
  const ScriptFunction action = GetPauseSceneAction();
  if (!action.IsEmpty()) action.Call<void>(std::int32_t{pause ? 1 : 0});
}

engine::Task SceneManager::LoadSceneCoroutine(std::string name) {
  if (const ScriptFunction exitAction = GetExitSceneAction(); !exitAction.IsEmpty()) {
    exitAction.Call<void>();
  } else {
    engine::Log::Info(std::string(kLogPrefix) + "exitSceneAction = null " + name);
  }
  if (bFirst) {
    bFirst = false;
  } else {
    co_await engine::WaitForSeconds(LevelLoadDelaySeconds);
  }

  std::int32_t lastPercent = 0;
  FiringHold firing;
  SceneLoadWatch watch;
  std::shared_ptr<LoadLevelOperation> op;
  try {
    op = s_levelLoader ? s_levelLoader(LevelPath(name)) : ResourceManager::LoadLevelAsync(LevelPath(name), false);
  } catch (const std::exception& e) {
    engine::Log::Exception(e);  // and on as a level that could not be loaded
  }
  while (op && !op->IsAllDone()) {
    const std::int32_t percent = ProgressPercent(op->progress());
    if (percent != lastPercent) {
      if (const ScriptFunction progress = GetProgressSceneAction(); !progress.IsEmpty()) progress.Call<void>(percent);
      lastPercent = percent;
    }
    co_await engine::WaitForNextFrame();
  }

  if (!op || !watch.Loaded()) {
    // The bundle could not be had: let the held messages go and tell the scripts, but not the
    // server, which would otherwise start sending the scene to a client that has none.
    if (op) op->Unload();
    engine::Log::Error(std::string(kLogPrefix) + "the level " + name + " could not be loaded");
    firing.Release();
    if (const ScriptFunction failed = GetLoadSceneFailedAction(); !failed.IsEmpty()) failed.Call<void>(name);
    co_return;
  }

  if (const ScriptFunction progress = GetProgressSceneAction(); !progress.IsEmpty()) progress.Call<void>(std::int32_t{100});
  op->Unload();
  ResourceManager::Clear();
  firing.Release();
  NetworkManager::SendReady();
  if (const ScriptFunction enterAction = GetEnterSceneAction(); !enterAction.IsEmpty()) {
    enterAction.Call<void>();
  } else {
    engine::Log::Info(std::string(kLogPrefix) + "EnterSceneAction = null  " + name);
  }
}

engine::Task SceneManager::LoadSceneResetCoroutine(std::string name, bool isDeletePkg) {
  FiringHold firing;
  co_await engine::WaitForNextFrame();
  try {
    engine::SceneManager::LoadScene(name);
  } catch (const std::exception& e) {
    // An unknown scene leaves the current one; the reset goes on so the client is not left with
    // event firing off.
    engine::Log::Exception(e);
  }
  ResourceManager::Clear(true);
  LuaLauncher::Reset();
  firing.Release();
  if (isDeletePkg) AppRepair::RepairAll();
}

}  // namespace kx
