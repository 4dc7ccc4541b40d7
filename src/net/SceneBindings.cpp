// The level switch as scripts see it: its actions (the scripts set them and the switch calls them)
// and the loads they start.

#include <cstdint>
#include <string>

#include "net/SceneManager.h"
#include "script/binding/Bind.h"

namespace kx {

// Publishes the scene switch to scripts. Actions are read through the getters, so one left from an
// earlier script environment reads back as empty.
void RegisterSceneBindings(lua::Binder& binder) {
  using M = SceneManager;
  // LoadLevel has two forms, wrapped in lambdas because its bare address would be ambiguous. A
  // number calls SwitchSceneAction, while a string starts the load task; a switch action must
  // therefore answer with the name, as passing its number back would call the action again.
  binder.StaticClass("SceneManager")
      .StaticProperty("SwitchSceneAction", &M::GetSwitchSceneAction, &M::SetSwitchSceneAction)
      .StaticProperty("ExitSceneAction", &M::GetExitSceneAction, &M::SetExitSceneAction)
      .StaticProperty("EnterSceneAction", &M::GetEnterSceneAction, &M::SetEnterSceneAction)
      .StaticProperty("ProgressSceneAction", &M::GetProgressSceneAction, &M::SetProgressSceneAction)
      .StaticProperty("LeaveSceneAction", &M::GetLeaveSceneAction, &M::SetLeaveSceneAction)
      .StaticProperty("PauseSceneAction", &M::GetPauseSceneAction, &M::SetPauseSceneAction)
      .StaticProperty("LoadSceneFailedAction", &M::GetLoadSceneFailedAction, &M::SetLoadSceneFailedAction)
      .StaticMethod("LoadLevel", [](std::int32_t sceneID) { M::LoadLevel(sceneID); })
      .Overload([](const std::string& sceneAssetName) { M::LoadLevel(sceneAssetName); })
      .StaticMethod("LeaveLevel", &M::LeaveLevel)
      .StaticMethod("LoadLevelReset", &M::LoadLevelReset)
      .StaticMethod("SocketError", &M::SocketError)
      .StaticMethod("CheckCurScene", &M::CheckCurScene);
}

}  // namespace kx
