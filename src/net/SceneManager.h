#pragma once
// The level switch between the server and the scripts. The server's enter-scene message asks the
// scripts to switch (SwitchSceneAction); they answer with LoadLevel(name), which loads the level
// bundle with progress reports while event firing is off, so server messages wait in the bus until
// the level is there, the resources are cleared and the server has been told the client is ready.
// Also the reset load (new engine scene, full clear, fresh script host), the launcher screen's
// socket-error dialog, a check of the current engine scene and the pause notification.
//
// The actions are static and hold script functions of the Lua host's current environment. They do
// not keep that environment alive, and one whose environment is no longer current reads as unset:
// after a host reset the scripts set them again. A missing switch, exit or enter action is logged;
// the others are skipped silently. An error raised by an action reaches the caller (the bus for
// LoadLevel(id) and LeaveLevel, the task scheduler for the load task, which then ends there).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ManagerTemplate.h"
#include "engine/core/Task.h"
#include "resources/LoadLevelOperation.h"
#include "script/LuaManager.h"
#include "script/binding/LuaRef.h"

namespace kx {

class SceneManager : public ManagerTemplate<SceneManager> {
  KX_COMPONENT(SceneManager)

 public:
  using ScriptFunction = lua::LuaRef;

  // Level bundles live under this folder: <LevelFolder><name>.<scene file extension>.
  static constexpr const char* LevelFolder = "assets/arts/scenes/levels/";
  // Every level load but the first on a manager waits this long (scaled game time) after the exit
  // action, so the scripts can play their leaving transition.
  static constexpr float LevelLoadDelaySeconds = 1.2f;
  // The launcher scene, the only one with the socket-error dialog.
  static constexpr const char* LauncherSceneName = "main";

  // ---- the script actions; each getter answers empty for an unset or stale function ----
  // SwitchSceneAction(sceneCfgId)
  static ScriptFunction GetSwitchSceneAction() { return LuaManager::CurrentFunction(s_switchScene); }
  static void SetSwitchSceneAction(ScriptFunction fn) { s_switchScene = std::move(fn); }
  static ScriptFunction GetExitSceneAction() { return LuaManager::CurrentFunction(s_exitScene); }
  static void SetExitSceneAction(ScriptFunction fn) { s_exitScene = std::move(fn); }
  static ScriptFunction GetEnterSceneAction() { return LuaManager::CurrentFunction(s_enterScene); }
  static void SetEnterSceneAction(ScriptFunction fn) { s_enterScene = std::move(fn); }
  // ProgressSceneAction(percent)
  static ScriptFunction GetProgressSceneAction() { return LuaManager::CurrentFunction(s_progressScene); }
  static void SetProgressSceneAction(ScriptFunction fn) { s_progressScene = std::move(fn); }
  static ScriptFunction GetLeaveSceneAction() { return LuaManager::CurrentFunction(s_leaveScene); }
  static void SetLeaveSceneAction(ScriptFunction fn) { s_leaveScene = std::move(fn); }
  // PauseSceneAction(1 paused / 0 resumed)
  static ScriptFunction GetPauseSceneAction() { return LuaManager::CurrentFunction(s_pauseScene); }
  static void SetPauseSceneAction(ScriptFunction fn) { s_pauseScene = std::move(fn); }
  // LoadSceneFailedAction(levelName): the level's bundle could not be loaded.
  static ScriptFunction GetLoadSceneFailedAction() { return LuaManager::CurrentFunction(s_loadSceneFailed); }
  static void SetLoadSceneFailedAction(ScriptFunction fn) { s_loadSceneFailed = std::move(fn); }

  // No level load has run yet on this manager.
  bool bFirst = true;

  // The server entered the player into a scene: SwitchSceneAction(sceneID), or a log line.
  static void LoadLevel(std::int32_t sceneID);
  // Starts the level-load task for the level on the manager (created when there is none).
  static void LoadLevel(const std::string& sceneAssetName);
  // The server took the player out of the scene: LeaveSceneAction when set.
  static void LeaveLevel();
  // Starts the reset-load task: the engine scene of that name, a full clear, a fresh script host,
  // and with isDeletePkg the downloaded content and the game cache deleted.
  static void LoadLevelReset(const std::string& sceneAssetName, bool isDeletePkg);
  // Shows the socket-error dialog of the launcher screen, only while the active scene is "main".
  static void SocketError(const std::string& err_msg);
  // The engine's active scene has that name.
  static bool CheckCurScene(const std::string& scene_name);

  // The bundle path of a level: LevelFolder + name + "." + the scene file extension.
  static std::string LevelPath(const std::string& name);
  // A load progress (0 to 1) as the scripts get it: percent, truncated toward zero.
  static std::int32_t ProgressPercent(float progress);

  // Starts the asynchronous load of a level bundle; ResourceManager::LoadLevelAsync (not additive,
  // no callback) unless another loader is set. Tests set one to drive the progress by hand; an
  // empty loader restores the default.
  using LevelLoader = std::function<std::shared_ptr<LoadLevelOperation>(const std::string& levelPath)>;
  static void SetLevelLoader(LevelLoader loader);

  void OnApplicationPause(bool pause) override;

 protected:
  void InitManager() override;

 private:
  engine::Task LoadSceneCoroutine(std::string name);
  engine::Task LoadSceneResetCoroutine(std::string name, bool isDeletePkg);

  static inline ScriptFunction s_switchScene;
  static inline ScriptFunction s_exitScene;
  static inline ScriptFunction s_enterScene;
  static inline ScriptFunction s_progressScene;
  static inline ScriptFunction s_leaveScene;
  static inline ScriptFunction s_pauseScene;
  static inline ScriptFunction s_loadSceneFailed;
  static inline LevelLoader s_levelLoader;
};

}  // namespace kx
