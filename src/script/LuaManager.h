#pragma once
// The Lua host: owns the one Lua environment of the process, registers the native modules and the
// module loader that finds scripts in the bundles, ticks the environment every frame and raises
// `update`, and tears the environment down or replaces it when the client resets.
//
// A static service: its state is static, and one persistent object "LuaManager" carries the host
// component whose per-frame step ticks the current environment and then raises `update`. There is
// only ever one host object: Initialize makes it when there is none and keeps it otherwise, so a
// script subscribed once to `update` is called once per frame however often the host was reset.
//
// Environments that are replaced or torn down while script callbacks are still held are abandoned,
// not disposed: such a state stays open for those callbacks and closes when the last is released.
//
// Module names: "@a.B.c" reads the text asset "a/b/c.txt" through the one-path load (bundle and asset
// named by the path), which is also the module's chunk name; any other name reads the asset named by
// its last '/' segment from "code_lua.bundle" (LuaConfigManager::LoadLuaCode).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/ScriptComponent.h"
#include "script/LuaEnvEx.h"
#include "script/binding/LuaRef.h"
#include "script/binding/ScriptEvent.h"

namespace kx {

class LuaManager : public engine::ScriptComponent {
  KX_COMPONENT(LuaManager)

 public:
  static constexpr const char* HolderName = "LuaManager";
  static constexpr const char* FrameworkModule = "@assets.framework.lua.kx.init";

  // A new environment (the previous one, if any, is abandoned, not disposed), with the jit-off
  // chunk run, the native modules registered and the host loader added; then the host object,
  // unless one is alive.
  static void Initialize();
  // require("@assets.framework.lua.kx.init") under the chunk name "chunk".
  // InvalidOperationException without an environment.
  static void InitLuaFramework();
  // Empties the chunk cache of the script behaviours, drops every subscriber of `update`, and
  // disposes the environment when nothing holds its callbacks (else abandons it). LuaEnv is none
  // afterwards either way.
  static void Deinitialize();
  // The same teardown after full collections, then Initialize. InvalidOperationException without
  // an environment.
  static void Reset();
  // Another module loader, behind the host's own. InvalidOperationException without an environment.
  static void AddLoader(LuaEnvEx::CustomLoader loader);

  // The current environment; null before Initialize and after Deinitialize.
  static LuaEnvEx* GetLuaEnv() { return m_LuaEnv.get(); }
  static const std::shared_ptr<LuaEnvEx>& GetLuaEnvShared() { return m_LuaEnv; }
  // The host component; null when there is none.
  static LuaManager* GetInstance();

  // The host module loader: the module's text, or none; an '@' name is rewritten into its path.
  static std::optional<std::vector<std::uint8_t>> LoadModule(std::string& name);

  // Script functions and tables that managers keep belong to the environment that made them: after
  // a host reset they are stale, and are neither called nor handed to the new environment.
  static bool IsOfCurrentEnv(const lua::LuaRef& ref);
  static bool IsCurrentFunction(const lua::LuaRef& ref) { return ref.IsFunction() && IsOfCurrentEnv(ref); }
  // The kept function, or empty once it is stale (the field is emptied then).
  static lua::LuaRef CurrentFunction(lua::LuaRef& field);

  // Abandoned environments whose states are still open (callbacks held), for tests and the debug view.
  static std::size_t AbandonedCount();

  // The per-frame event; only scripts subscribe to it (C++ may too, through Add).
  static lua::ScriptEvent<> update;
  // Exposed to scripts, not read by the system; the launcher screen overwrites it.
  static std::string defaultLuaPath;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // Keeps the environment object alive while its state is open; states closed since are forgotten.
  static void Abandon(std::shared_ptr<LuaEnvEx> env);
  static void ForgetClosed();
  static LuaEnvEx& CurrentEnv();

  static std::shared_ptr<LuaEnvEx> m_LuaEnv;
  static engine::Ref<LuaManager> m_Instance;
  static int s_instanceId;  // m_Instance's id: a component being destroyed is already null as a Ref
};

}  // namespace kx
