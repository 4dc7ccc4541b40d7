#pragma once
// The start-up hook and the soft restart. BeforeSceneLoad brings the process's services up before
// the first scene: the SDK proxy, the app configuration, the log switch, the screen, the crash
// reporter, the resource manager and the Lua host, and reports the game-start step once per
// process. Restart tears them down and brings them up again without ending the process: it runs as
// a task of the persistent object "Startup", which is gone once the launcher scene is loaded again.
// No script runs here. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"

namespace kx {

class Startup : public engine::ScriptComponent {
  KX_COMPONENT(Startup)

 public:
  static constexpr const char* ObjectName = "Startup";
  // The scene held while the services are down: build index 1, registered empty when the
  // application has none there.
  static constexpr const char* RestartSceneName = "restart";

  // True when the process starts; cleared once the first BeforeSceneLoad has reported the
  // game-start step, so that soft restarts report nothing.
  static bool b_IsLaunch;

  // The engine's before-first-scene hook (the host calls it once, before its first frame); a soft
  // restart calls it again. Errors of the services reach the caller (no app configuration at all
  // is one: the system cannot start without it).
  static void BeforeSceneLoad();
  // Starts a soft restart unless one is under way (a second call, even in the same frame, is
  // ignored). Scripts or the host call it.
  static void Restart();
  // A restart is under way: its object "Startup" lives.
  static bool IsRestarting();

  // The host's part: the base package the resource manager mounts at every start (it forgets its
  // package when deinitialised), none for the platform's default place.
  static void SetPackagePath(std::optional<std::string> path);
  // Called at the end of every BeforeSceneLoad, with true on the first one of the process; the host
  // hands its own objects to the new services here. One observer; empty to remove it.
  static void SetStartedObserver(std::function<void(bool first)> observer);

  static void Register();

  void Start() override;

 private:
  engine::Task RestartTask();
};

}  // namespace kx
