#pragma once
// The launcher: runs the launcher script (bindScript) in an environment table of its own and calls
// five of its functions at fixed points: "GameReady" once the managers exist, "Update" every frame,
// "GameReadyReset" and "ResetLuaCache" (key, value) when the game scene is entered again, and
// "ChangeAccount" when the account changes. Its Reset is the launcher's part of a level reset,
// which replaces the Lua virtual machine.
//
// The functions are held as callbacks of the machine they come from. Reset drops GameReady,
// GameReadyReset and Update but keeps ChangeAccount and ResetLuaCache: the old machine is then
// abandoned rather than disposed while they are held, and they are only ever called in it. The
// three dropped ones are called only while their machine is the host's current one.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>

#include "core/ManagerTemplate.h"
#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/assets/TextAsset.h"
#include "script/binding/LuaRef.h"

namespace kx {

class LuaLauncher : public ManagerTemplate<LuaLauncher> {
  KX_COMPONENT(LuaLauncher)

 public:
  using ScriptFunction = lua::LuaRef;

  static constexpr const char* ChunkName = "LuaLauncher";

  // The launcher script, set in the start scene; its text is read when the component starts.
  engine::Ref<engine::TextAsset> bindScript;
  std::string m_luaStr;
  // The chunk name m_luaStr runs under: "@" and the script's path in its bundle, so that errors
  // point into the content; ChunkName for a script that no loaded bundle holds.
  std::string m_luaChunk = ChunkName;

  // Why the account is changing (the launcher screen sets it; 2 enters the game scene directly).
  static inline std::int32_t ChangeAccountType = 0;
  // Kept for the scripts; nothing in the client reads it.
  static inline bool SdkNotLogin = false;

  // Runs the framework script, then the launcher script in a fresh table whose globals fall back to
  // the global table, and caches its functions. Without a Lua environment only the first log line.
  static void Initialize();
  // Calls the script's "GameReady" once, on the first frame on which the script has been run.
  static void GameReady();
  // "GameReadyReset" when defined, then ResetLuaCache.
  static void GameReadyReset();
  // "ChangeAccount" when defined, also after a Reset (in its own machine).
  static void ChangeAccount();
  // Adds a pair for ResetLuaCache; ArgumentException for a key already cached.
  static void CacheLuaData(const std::string& key, const std::string& tab_str);
  // Hands each cached pair to "ResetLuaCache" (key, value) in key order, then empties the cache;
  // without that function the pairs are dropped.
  static void ResetLuaCache();
  // The launcher's part of a level reset: drops GameReady, GameReadyReset and Update, clears the
  // script network registrations and the main player, releases the script table, and replaces the
  // Lua environment.
  static void Reset();

  static const std::map<std::string, std::string>& cache_dict() { return s_cacheDict; }
  // The environment table of the launcher script; empty before Initialize and after Reset.
  static const lua::LuaRef& scriptData() { return s_scriptData; }
  // The cached functions as held (for tests and diagnostics).
  static const ScriptFunction& luaGameReady() { return s_gameReady; }
  static const ScriptFunction& luaGameReadyReset() { return s_gameReadyReset; }
  static const ScriptFunction& luaUpdate() { return s_update; }
  static const ScriptFunction& luaChangeAccount() { return s_changeAccount; }
  static const ScriptFunction& luaResetLuaCache() { return s_resetLuaCache; }

  // The component type with its bindScript field, for scenes and templates.
  static void Register();

  void Start() override;
  void Update() override;
  // Replaces the singleton's destruction step: the instance and the quitting flag stay as they are.
  void OnDestroy() override;

  void RemapReferences(const engine::ObjectRemap& remap) override { remap.Apply(bindScript); }

 protected:
  void InitManager() override;

 private:
  engine::Task StartTask();
  static engine::Task GameReadyCoroutine();
  static void ResetStatics();
  static void EnsureResetRegistered();

  static inline lua::LuaRef s_scriptData;
  static inline ScriptFunction s_gameReady;
  static inline ScriptFunction s_gameReadyReset;
  static inline ScriptFunction s_update;
  static inline ScriptFunction s_changeAccount;
  static inline ScriptFunction s_resetLuaCache;
  static inline std::map<std::string, std::string> s_cacheDict;
};

}  // namespace kx
