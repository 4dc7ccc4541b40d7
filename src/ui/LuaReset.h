#pragma once
// Reloads a script-driven panel in place: its control is closed with caching switched off, its
// script modules are dropped from the loaded table, and the control is opened again with the same
// arguments. Nothing in the framework attaches or calls it; the contract with the scripts:
// - the panel table has GetPluginVo(self) and the field args;
// - the plugin table has GetCtrlName(self), GetCacheLevel(self) and the field cacheLevel;
// - the globals ClearPackageLoaded(name), CacheLevelEnum.Not and LibEntrance.CloseCtrl(plugin) /
//   LibEntrance.OpenCtrl(plugin, args) exist.
// Script errors come back as LuaException.

#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"
#include "script/binding/LuaRef.h"

namespace kx {

class LuaReset : public engine::ScriptComponent {
  KX_COMPONENT(LuaReset)

  void Init(lua::LuaRef table) { m_luaSelf = std::move(table); }
  // Closes the control at once and reopens it at once inside a task of this component that ends
  // with the frame. The plugin's cacheLevel gets its own value back even when closing fails.
  void Reset();

  const lua::LuaRef& GetLuaSelf() const { return m_luaSelf; }

 private:
  static engine::Task Reopen(lua::LuaRef table);

  lua::LuaRef m_luaSelf;
};

}  // namespace kx
