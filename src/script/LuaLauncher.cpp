#include "script/LuaLauncher.h"

#include "core/Exceptions.h"
#include "core/SingletonRegistry.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "net/LuaNetworkManager.h"
#include "replica/NetObjectManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaConfigManager.h"
#include "script/LuaManager.h"

namespace kx {

namespace {

[[maybe_unused]] const bool kResetRegistered = [] {
  SingletonRegistry::Register([] {
    LuaLauncher::ChangeAccountType = 0;
    LuaLauncher::SdkNotLogin = false;
  });
  return true;
}();

// The script's function of that name as a callback of its machine; empty when it is not a function.
lua::LuaRef FunctionOf(const lua::LuaRef& table, const char* name) {
  const lua::LuaRef value = table.Get<lua::LuaRef>(name);
  return value.IsFunction() ? value.Counted() : lua::LuaRef();
}

// A function of the host's current machine; anything else reads as unset.
bool IsCurrent(const lua::LuaRef& fn) {
  if (!fn.IsFunction() || !fn.IsAlive()) return false;
  const LuaEnvEx* env = LuaManager::GetLuaEnv();
  return env != nullptr && fn.Core() == env->Core().get();
}

lua::LuaRef CurrentOrDrop(lua::LuaRef& field) {
  if (!field.IsEmpty() && !IsCurrent(field)) field = lua::LuaRef();
  return field;
}

// "@" and the path of the bundle entry the script was loaded from; empty when no loaded bundle
// holds it (a script made in code).
std::string ContentChunkName(const engine::TextAsset* script) {
  if (script == nullptr) return {};
  for (engine::AssetBundle* bundle : engine::AssetBundle::GetAllLoadedAssetBundles()) {
    if (bundle->IsStreamedSceneAssetBundle()) continue;
    for (const engine::BundleEntry& entry : bundle->GetContents().assets) {
      // A loaded asset is handed out again as the same object, so this finds its own entry.
      if (entry.kind == engine::BundleAssetKind::Text && entry.name == script->GetName() &&
          bundle->LoadAsset(entry.path, engine::AssetType::Of<engine::TextAsset>()) == script) {
        return "@" + entry.path;
      }
    }
  }
  return {};
}

}  // namespace

void LuaLauncher::ResetStatics() {
  s_scriptData = {};
  s_gameReady = {};
  s_gameReadyReset = {};
  s_update = {};
  s_changeAccount = {};
  s_resetLuaCache = {};
  s_cacheDict.clear();
}

void LuaLauncher::Register() {
  engine::ComponentRegistry::Register<LuaLauncher>().Field("bindScript", &LuaLauncher::bindScript);
}

void LuaLauncher::EnsureResetRegistered() {
  static const bool registered = (SingletonRegistry::Register(&LuaLauncher::ResetStatics), true);
  (void)registered;
}

void LuaLauncher::InitManager() { EnsureResetRegistered(); }

void LuaLauncher::Start() { StartCoroutine(StartTask()); }

engine::Task LuaLauncher::StartTask() {
  if (const engine::TextAsset* script = bindScript.Get()) {
    m_luaStr = script->GetText();
    const std::string chunk = ContentChunkName(script);
    m_luaChunk = chunk.empty() ? ChunkName : chunk;
  }
  co_await engine::WaitForNextFrame();
  Initialize();
}

void LuaLauncher::Initialize() {
  engine::Log::Info("Initialize~~~~~~~~~~~~~~~~~~~~~~~~~~~~~1");
  LuaEnvEx* env = LuaManager::GetLuaEnv();
  if (env == nullptr) return;
  EnsureResetRegistered();
  engine::Log::Info("Initialize~~~~~~~~~~~~~~~~~~~~~~~~~~~~~2");
  // The script bundles stay through the level switch's clear; only a full clear unloads them.
  ResourceManager::Preserve(LuaConfigManager::ConfigBundle);
  ResourceManager::Preserve(LuaConfigManager::CodeBundle);
  LuaManager::InitLuaFramework();

  lua::LuaRef table = env->NewTable();
  lua::LuaRef metatable = env->NewTable();
  metatable.Set("__index", env->Globals());
  table.SetMetatable(metatable);
  table.Set("self", table);
  s_scriptData = table;

  LuaLauncher* launcher = Instance();
  engine::Log::Info("~~~~~~~~~~~~luaLauncher");
  if (launcher == nullptr || launcher->m_luaStr.empty()) return;
  env->DoString(launcher->m_luaStr, launcher->m_luaChunk, table);

  s_gameReady = FunctionOf(table, "GameReady");
  s_gameReadyReset = FunctionOf(table, "GameReadyReset");
  s_update = FunctionOf(table, "Update");
  s_resetLuaCache = FunctionOf(table, "ResetLuaCache");
  s_changeAccount = FunctionOf(table, "ChangeAccount");
}

void LuaLauncher::GameReady() {
  LuaLauncher* launcher = Instance();
  if (launcher == nullptr) return;
  launcher->StartCoroutine(GameReadyCoroutine());
}

engine::Task LuaLauncher::GameReadyCoroutine() {
  for (;;) {
    if (const ScriptFunction ready = CurrentOrDrop(s_gameReady); !ready.IsEmpty()) {
      ready.Call<void>();
      co_return;
    }
    co_await engine::WaitForNextFrame();
  }
}

void LuaLauncher::GameReadyReset() {
  if (const ScriptFunction reset = CurrentOrDrop(s_gameReadyReset); !reset.IsEmpty()) reset.Call<void>();
  ResetLuaCache();
}

void LuaLauncher::ChangeAccount() {
  // Kept across Reset on purpose: it runs in the machine it came from while that one is open.
  const ScriptFunction change = s_changeAccount;
  if (change.IsAlive()) change.Call<void>();
}

void LuaLauncher::CacheLuaData(const std::string& key, const std::string& tab_str) {
  EnsureResetRegistered();
  if (!s_cacheDict.emplace(key, tab_str).second) {
    throw ArgumentException("An item with the same key has already been added. Key: " + key, "key");
  }
}

void LuaLauncher::ResetLuaCache() {
  // The script may cache, reset or hand back again from inside the call: it walks a snapshot taken
  // and cleared first, and pairs cached meanwhile wait for the next hand-back.
  std::map<std::string, std::string> snapshot;
  snapshot.swap(s_cacheDict);
  const ScriptFunction hand = s_resetLuaCache;
  if (!hand.IsAlive()) return;
  for (const auto& [key, value] : snapshot) hand.Call<void>(key, value);
}

void LuaLauncher::Reset() {
  s_update = {};
  s_gameReady = {};
  s_gameReadyReset = {};
  LuaNetworkManager::ClearServerCustom();
  NetObjectManager::ClearMainPlayer();
  s_scriptData = {};
  LuaManager::Deinitialize();
  LuaManager::Initialize();
}

void LuaLauncher::Update() {
  if (const ScriptFunction update = CurrentOrDrop(s_update); !update.IsEmpty()) update.Call<void>();
}

void LuaLauncher::OnDestroy() {
  // A second copy refused in its creation step never ran the script: the live one's state stays.
  if (instance && instance.Get() != this) return;
  s_update = {};
  s_gameReady = {};
  s_scriptData = {};
}

}  // namespace kx
