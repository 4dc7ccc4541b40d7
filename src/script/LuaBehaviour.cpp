#include "script/LuaBehaviour.h"

#include <string>
#include <utility>

#include "script/LuaManager.h"

namespace kx {

std::map<int, lua::LuaRef> LuaBehaviour::CachedChunks;

namespace {

// The script as a function of its environment: `_ENV` is a local of each run, so the closures one
// run makes keep their own environment. On the first line, so line numbers stay the script's.
std::string AsFunctionOfEnvironment(const std::string& script) { return "local _ENV = ...; " + script; }

// A table whose missing names are read from the global table.
lua::LuaRef NewEnvironment(LuaEnvEx& env) {
  lua::LuaRef table = env.NewTable();
  lua::LuaRef meta = env.NewTable();
  meta.Set("__index", env.Globals());
  table.SetMetatable(meta);
  return table;
}

}  // namespace

LuaBehaviour::LuaBehaviour(const LuaBehaviour& other)
    : engine::ScriptComponent(other), bindScript(other.bindScript), bindVariables(other.bindVariables) {}

void LuaBehaviour::ClearCachedChunks() { CachedChunks.clear(); }

std::size_t LuaBehaviour::CachedChunkCount() { return CachedChunks.size(); }

ScriptCallback LuaBehaviour::FindFunction(const std::string& name) const {
  if (!scriptData.IsAlive()) return {};
  return ScriptCallback(scriptData.Get<lua::LuaRef>(name));
}

void LuaBehaviour::Awake() {
  LuaEnvEx* env = LuaManager::GetLuaEnv();
  if (env == nullptr || env->IsDisposed()) return;

  scriptData = NewEnvironment(*env);
  scriptData.Set("self", static_cast<LuaBehaviour*>(this));
  for (const Variable& variable : bindVariables) scriptData.Set(variable.name, variable.value);

  const engine::TextAsset* script = bindScript.Get();
  if (script == nullptr) return;

  // A copy, not a reference into the cache: the run may clear the cache (a script resetting the host).
  lua::LuaRef chunk;
  if (const auto cached = CachedChunks.find(script->GetInstanceID());
      cached != CachedChunks.end() && cached->second.IsAlive() && cached->second.Core() == env->Core().get()) {
    chunk = cached->second;
  } else {
    chunk = env->Load(AsFunctionOfEnvironment(script->GetText()), script->GetName());
    CachedChunks[script->GetInstanceID()] = chunk;
  }
  chunk.Call<void>(scriptData);

  const ScriptCallback awake = FindFunction("Awake");
  luaStart = FindFunction("Start");
  luaUpdate = FindFunction("Update");
  luaLateUpdate = FindFunction("LateUpdate");
  luaOnDestroy = FindFunction("OnDestroy");
  luaApplicationFocus = FindFunction("OnApplicationFocus");
  awake.Call();
}

void LuaBehaviour::Start() { luaStart.Call(); }

void LuaBehaviour::Update() { luaUpdate.Call(); }

void LuaBehaviour::LateUpdate() { luaLateUpdate.Call(); }

void LuaBehaviour::OnApplicationFocus(bool focus) {
  if (focus) luaApplicationFocus.Call();
}

void LuaBehaviour::OnDestroy() {
  // Taken out first: whatever the script does, the component lets go of its functions and table.
  const ScriptCallback onDestroy = std::move(luaOnDestroy);
  luaStart.Reset();
  luaUpdate.Reset();
  luaLateUpdate.Reset();
  luaApplicationFocus.Reset();
  struct Release {
    LuaBehaviour* self;
    ~Release() {
      self->scriptData = {};
      self->bindVariables.clear();
    }
  } release{this};
  onDestroy.Call();
}

void LuaBehaviour::OnClick(const std::string& luaFuncName) { CallLuaFunc(luaFuncName); }

void LuaBehaviour::CallLuaFunc(const std::string& luaFuncName) {
  if (!scriptData.IsAlive()) return;
  const lua::LuaRef function = scriptData.Get<lua::LuaRef>(luaFuncName);
  if (function.IsFunction()) function.Call<void>();
}

void LuaBehaviour::OnClick(engine::GameObject* go) {
  if (!scriptData.IsAlive()) return;
  const lua::LuaRef function = scriptData.Get<lua::LuaRef>("OnClick");
  if (function.IsFunction()) function.Call<void>(go);
}

void LuaBehaviour::RemapReferences(const engine::ObjectRemap& remap) {
  for (Variable& variable : bindVariables) remap.Apply(variable.value);
}

}  // namespace kx
