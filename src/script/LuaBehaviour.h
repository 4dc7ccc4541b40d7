#pragma once
// A component that gives a scene object a Lua script. The script runs in an environment table of
// its own (`scriptData`, whose metatable reads missing names from the global table), sees the
// component as `self` and each wired variable under its name while its top-level code runs, and
// receives the component's calls as the script functions "Awake", "Start", "Update", "LateUpdate",
// "OnDestroy" and "OnApplicationFocus" (gaining focus only, without arguments).
//
// The script is compiled once per script asset and Lua state; every component using the asset
// runs that one compiled function. The function takes the environment as its argument rather
// than through a shared upvalue, so each run's functions keep resolving names (and `self`) in their
// own component's table, whichever component ran the function last.
//
// Components created while the Lua host has no environment stay inert. A Lua error while compiling
// or running the script, or in a forwarded call, reaches the engine's call (which logs it); the
// callbacks read before it stay. The per-frame calls read no table: they call the functions read
// when the component was created. Main thread only.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/assets/TextAsset.h"
#include "script/ScriptCallback.h"
#include "script/binding/LuaRef.h"

namespace kx {

struct Variable {
  std::string name;
  engine::Ref<engine::Object> value;
};

class LuaBehaviour : public engine::ScriptComponent {
  KX_COMPONENT(LuaBehaviour)

 public:
  LuaBehaviour() = default;
  // A clone carries the script and the wiring, never the original's table or functions.
  LuaBehaviour(const LuaBehaviour& other);

  engine::Ref<engine::TextAsset> bindScript;
  std::vector<Variable> bindVariables;
  lua::LuaRef scriptData;

  // Empties the compiled-chunk cache (the Lua host does on every teardown and reset).
  static void ClearCachedChunks();
  static std::size_t CachedChunkCount();

  // The script function of that name, without arguments, when it exists.
  void OnClick(const std::string& luaFuncName);
  void CallLuaFunc(const std::string& luaFuncName);
  // The script function "OnClick" with the object, when it exists.
  void OnClick(engine::GameObject* go);

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool focus) override;
  void RemapReferences(const engine::ObjectRemap& remap) override;

  // Whether the script defines "Update" (tests and the debug view).
  bool HasUpdate() const { return luaUpdate.IsSet(); }

 private:
  // The function at `name` in scriptData (globals included), or empty.
  ScriptCallback FindFunction(const std::string& name) const;

  ScriptCallback luaStart;
  ScriptCallback luaUpdate;
  ScriptCallback luaLateUpdate;
  ScriptCallback luaOnDestroy;
  ScriptCallback luaApplicationFocus;

  // By the script asset's instance id.
  static std::map<int, lua::LuaRef> CachedChunks;
};

}  // namespace kx
