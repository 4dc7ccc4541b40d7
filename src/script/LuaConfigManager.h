#pragma once
// Reads script code and script data tables out of the two script bundles: code from
// "code_lua.bundle", data tables from "config_lua.bundle", both as text assets through the
// resource manager's two-name synchronous load. A manager without state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ManagerTemplate.h"
#include "script/binding/LuaRef.h"

namespace kx {

class LuaConfigManager : public ManagerTemplate<LuaConfigManager> {
  KX_COMPONENT(LuaConfigManager)

 public:
  static constexpr const char* CodeBundle = "code_lua.bundle";
  static constexpr const char* ConfigBundle = "config_lua.bundle";

  // The code of module `name`: the asset named by the part after its last '/' (all of it when there
  // is none); none when the asset is missing.
  static std::optional<std::vector<std::uint8_t>> LoadLuaCode(const std::string& name);
  // Runs the data script `name` in the global table of the host's environment under the chunk name
  // "chunk" and returns its first result when that is a table; empty otherwise, and when the asset
  // is missing. InvalidOperationException without an environment; a Lua error throws LuaException.
  static lua::LuaRef LoadLuaTable(const std::string& name);

 protected:
  void InitManager() override {}
};

}  // namespace kx
