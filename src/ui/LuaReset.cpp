/*
 * Reset works through the panel's script table, which Init must have supplied: it asks for the
 * plugin and its control name, unloads the modules, closes the control and starts Reopen. Globals
 * and PluginOf are the lookups both halves share.
 */
#include "ui/LuaReset.h"

#include <cstdint>
#include <string>

#include "core/Exceptions.h"
#include "script/LuaManager.h"

namespace kx {

namespace {

lua::LuaRef Globals() {
  LuaEnvEx* env = LuaManager::GetLuaEnv();
  if (env == nullptr) throw InvalidOperationException("LuaReset: the Lua environment is not running");
  return env->Globals();
}

// Passes the table as the function's first argument, as a colon call in Lua does.
lua::LuaRef PluginOf(const lua::LuaRef& table) { return table.Get<lua::LuaRef>("GetPluginVo").Call<lua::LuaRef>(table); }

}  // namespace

void LuaReset::Reset() {
  if (!m_luaSelf.IsTable()) throw InvalidOperationException("LuaReset: Init was not given the panel's table");
  // Held locally: the scripts called below may destroy this component.
  const lua::LuaRef table = m_luaSelf;
  const lua::LuaRef plugin = PluginOf(table);
  const auto name = plugin.Get<lua::LuaRef>("GetCtrlName").Call<std::string>(plugin);
  const lua::LuaRef globals = Globals();
  globals.Get<lua::LuaRef>("ClearPackageLoaded").Call(name);
  // These reads come before cacheLevel changes, so a script error in one of them leaves the
  // plugin's level as it was.
  const auto notCached = globals.Get<lua::LuaRef>("CacheLevelEnum").Get<std::int64_t>("Not");
  const auto saved = plugin.Get<lua::LuaRef>("GetCacheLevel").Call<lua::LuaRef>(plugin);
  const lua::LuaRef libEntrance = globals.Get<lua::LuaRef>("LibEntrance");
  plugin.Set("cacheLevel", notCached);
  try {
    libEntrance.Get<lua::LuaRef>("CloseCtrl").Call(plugin);
  } catch (...) {
    plugin.Set("cacheLevel", saved);
    throw;
  }
  // Put back before Reopen starts, so the control opens under its own level.
  plugin.Set("cacheLevel", saved);
  if (IsAlive(this)) StartCoroutine(Reopen(table));
}

// Static, with the table taken by value, so the coroutine uses no member of the component.
engine::Task LuaReset::Reopen(lua::LuaRef table) {
  Globals().Get<lua::LuaRef>("LibEntrance").Get<lua::LuaRef>("OpenCtrl").Call(PluginOf(table),
                                                                                table.Get<lua::LuaRef>("args"));
  co_await engine::WaitForEndOfFrame();
}

}  // namespace kx
