#pragma once
// A script component that runs its script afresh for each component (no shared compiled chunk),
// with typed properties and the variables of a companion LuaBind. The script runs in its own
// environment table (`scriptEnv`, missing names read from the global table), where `self` is that
// table and `luaBehaviour` the component. Properties and bound variables are set after the script's
// top-level code has run, so its functions see them; a bound variable wins over a property of the
// same name. Forwarded calls: "Awake", "OnEnable", "OnDisable", "Start", "Update", "LateUpdate",
// "OnDestroy".
//
// Without a script the component removes itself when created; while the Lua host has no
// environment it stays inert. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/core/Ref.h"
#include "engine/assets/TextAsset.h"
#include "script/LuaBind.h"
#include "script/ScriptCallback.h"
#include "script/binding/LuaRef.h"

namespace kx {

enum class LuaPropertyType : std::int32_t { Float = 0, String = 1 };

struct LuaProperty {
  std::string propertyName;
  LuaPropertyType luaPropertyType = LuaPropertyType::Float;
  std::string str;
  float num = 0.0f;
  bool isDefault = true;  // set by the editor; not read by the system
};

class LuaBehaviourEx : public engine::ScriptComponent {
  KX_COMPONENT(LuaBehaviourEx)

 public:
  // The callback shape of CallLuaFunc.
  using LuaFunc = std::function<void(const lua::LuaRef& table)>;

  LuaBehaviourEx() = default;
  // A clone carries the script and the properties, never the original's table or functions.
  LuaBehaviourEx(const LuaBehaviourEx& other);

  engine::TextAsset* GetLuaScript() const { return m_luaScript.Get(); }
  void SetLuaScript(engine::TextAsset* script) { m_luaScript = script; }
  const std::vector<LuaProperty>& GetLuaPropertys() const { return m_luaPropertys; }
  void SetLuaPropertys(std::vector<LuaProperty> propertys) { m_luaPropertys = std::move(propertys); }

  const lua::LuaRef& GetScriptEnv() const { return scriptEnv; }
  LuaBind* GetLuaBind() const { return m_luaBind.Get(); }

  // The script function of that name with the table, when the environment exists and defines it.
  void CallLuaFunc(const std::string& luaFuncName, const lua::LuaRef& luaTable);
  // Does nothing.
  void UpdateLuaPropertys() {}

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  ScriptCallback FindFunction(const char* name) const;

  engine::Ref<LuaBind> m_luaBind;
  engine::Ref<engine::TextAsset> m_luaScript;
  std::vector<LuaProperty> m_luaPropertys;

  ScriptCallback luaOnEnable;
  ScriptCallback luaOnDisable;
  ScriptCallback luaStart;
  ScriptCallback luaUpdate;
  ScriptCallback luaLateUpdate;
  ScriptCallback luaOnDestroy;
  lua::LuaRef scriptEnv;
};

}  // namespace kx
