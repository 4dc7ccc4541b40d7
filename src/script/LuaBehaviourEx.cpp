/*
 * Runs one component's script in its own table and forwards the engine's lifecycle calls to
 * functions found there. Awake builds the table, runs the script, lays properties and then bound
 * variables over it, and looks the functions up; the later methods only call what it stored.
 * OnDestroy lets go of the stored functions and the table.
 */
#include "script/LuaBehaviourEx.h"

#include "engine/core/GameObject.h"
#include "script/LuaManager.h"

namespace kx {

LuaBehaviourEx::LuaBehaviourEx(const LuaBehaviourEx& other)
    : engine::ScriptComponent(other), m_luaScript(other.m_luaScript), m_luaPropertys(other.m_luaPropertys) {}

ScriptCallback LuaBehaviourEx::FindFunction(const char* name) const {
  return ScriptCallback(scriptEnv.Get<lua::LuaRef>(name));
}

void LuaBehaviourEx::Awake() {
  const engine::TextAsset* script = m_luaScript.Get();
  if (script == nullptr) {
    engine::Object::Destroy(this);
    return;
  }
  LuaEnvEx* env = LuaManager::GetLuaEnv();
  if (env == nullptr || env->IsDisposed()) return;

  scriptEnv = env->NewTable();
  lua::LuaRef meta = env->NewTable();
  meta.Set("__index", env->Globals());
  scriptEnv.SetMetatable(meta);
  scriptEnv.Set("self", scriptEnv);
  scriptEnv.Set("luaBehaviour", static_cast<LuaBehaviourEx*>(this));

  // Runs before the loops below, so top-level code can't read the properties yet, and a same-named
  // value it assigns is replaced: `speed = 1` in the script with a property speed of 5 leaves 5.
  env->DoString(script->GetText(), "LuaBehaviour", scriptEnv);

  for (const LuaProperty& property : m_luaPropertys) {
    if (property.luaPropertyType == LuaPropertyType::String) {
      scriptEnv.Set(property.propertyName, property.str);
    } else {
      scriptEnv.Set(property.propertyName, property.num);
    }
  }
  m_luaBind = GetComponent<LuaBind>();
  if (const LuaBind* bind = m_luaBind.Get()) {
    for (const BindVariable& variable : bind->bindVariables) scriptEnv.Set(variable.name, variable.value);
  }

  // All lookups come before the call, so a function that the script's Awake replaces, such as
  // Update, is not picked up.
  const ScriptCallback awake = FindFunction("Awake");
  luaOnEnable = FindFunction("OnEnable");
  luaOnDisable = FindFunction("OnDisable");
  luaStart = FindFunction("Start");
  luaUpdate = FindFunction("Update");
  luaLateUpdate = FindFunction("LateUpdate");
  luaOnDestroy = FindFunction("OnDestroy");
  awake.Call();
}

void LuaBehaviourEx::OnEnable() { luaOnEnable.Call(); }

void LuaBehaviourEx::OnDisable() { luaOnDisable.Call(); }

void LuaBehaviourEx::Start() { luaStart.Call(); }

void LuaBehaviourEx::Update() { luaUpdate.Call(); }

void LuaBehaviourEx::LateUpdate() { luaLateUpdate.Call(); }

void LuaBehaviourEx::OnDestroy() {
  const ScriptCallback onDestroy = std::move(luaOnDestroy);
  // luaLateUpdate is kept, as it always was; it is never called after this.
  luaOnEnable.Reset();
  luaOnDisable.Reset();
  luaStart.Reset();
  luaUpdate.Reset();
  struct Release {
    // Empties scriptEnv even when the script's OnDestroy throws, yet only after the call, so
    // CallLuaFunc still reaches the table from inside it.
    lua::LuaRef& env;
    ~Release() { env = {}; }
  } release{scriptEnv};
  onDestroy.Call();
}

void LuaBehaviourEx::CallLuaFunc(const std::string& luaFuncName, const lua::LuaRef& luaTable) {
  if (!scriptEnv.IsAlive()) return;
  const lua::LuaRef function = scriptEnv.Get<lua::LuaRef>(luaFuncName);
  // A name that holds no function is passed over silently.
  if (function.IsFunction()) function.Call<void>(luaTable);
}

}  // namespace kx
